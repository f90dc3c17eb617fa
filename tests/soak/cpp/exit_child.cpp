#include "exit_child.hpp"

#include "own_workstation.hpp"

#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"

#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace exit_child {

namespace {

using Clock = std::chrono::steady_clock;

// What "a moment" may take on a loaded machine, under a sanitizer too; the
// fault takes the closing handshake's 30 s.
constexpr auto kExitBound = 5s;
// The whole child, its start and connects included, before it is killed.
constexpr auto kChildBound = 90s;
// The same for a child that connects once: a hang costs the round this
// much of its own bound.
constexpr auto kInsideChildBound = 30s;
constexpr auto kFirstEvent = 10s;
// The child's exit codes of its own; a callback's are above them.
constexpr int kNotConnected = 3;
constexpr int kNoEvent = 4;
constexpr int kCloseRanAtCleanUp = 5;
constexpr int kLetGoReturned = 6;

// The link let go of in its own event handler, at its first event; whether
// that came.
bool letGoInOwnCallback(std::unique_ptr<MarlekLink> owned)
{
    auto* const link = owned.release();
    auto done = std::make_shared<std::promise<void>>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    link->setEventHandler(messageHandler([link, done, first](const boost::json::object&) {
        if (first->exchange(false)) {
            delete link;
            done->set_value();
        }
    }));
    return done->get_future().wait_for(kFirstEvent) == std::future_status::ready;
}

std::string caFile()
{
    // One per process, for every child of the soak.
    static const std::string path = [] {
        char name[] = "/tmp/link-soak-ca-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor >= 0) {
            close(descriptor);
        }
        std::ofstream(name) << TlsTestMaterial::shared().ca.certificatePem;
        return std::string(name);
    }();
    return path;
}

std::string describe(int status)
{
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    const int code = WEXITSTATUS(status);
    std::string text = "exit code " + std::to_string(code);
    switch (code) {
    case kNotConnected:
        return text + " (not connected)";
    case kNoEvent:
        return text + " (no event came)";
    case kCloseRanAtCleanUp:
        return text + " (a close still ran on another thread as OpenSSL cleaned up)";
    case kLetGoReturned:
        return text + " (the let-go returned without the status callback's exit)";
    default:
        return text;
    }
}

// The child as it ended: its output, and its wait status; past the bound
// it is killed, and did not end in time.
struct Ended {
    // Why the child could not be started; empty once it was.
    std::string notStarted;
    std::chrono::seconds bound;
    bool inTime = false;
    int status = 0;
    std::string output;
    Clock::time_point at;
};

Ended runItself(std::vector<std::string> arguments, std::chrono::seconds bound)
{
    Ended ended{.bound = bound};
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        ended.notStarted = "no pipe";
        return ended;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe";
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        ended.notStarted = "not started";
        return ended;
    }
    // Its output ends when it does, or the bound.
    const auto deadline = Clock::now() + bound;
    char buffer[64];
    for (pollfd readable{output[0], POLLIN, 0}; Clock::now() < deadline;) {
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t read = ::read(output[0], buffer, sizeof buffer);
        if (read <= 0) {
            break;
        }
        ended.output.append(buffer, static_cast<std::size_t>(read));
    }
    close(output[0]);
    while (!(ended.inTime = waitpid(child, &ended.status, WNOHANG) == child) && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ended.at = Clock::now();
    if (!ended.inTime) {
        kill(child, SIGKILL);
        waitpid(child, &ended.status, 0);
    }
    return ended;
}

// The moment the child's exit began, as its output tells, on the clock the
// parent reads too.
Clock::time_point exitBegan(const Ended& ended)
{
    return Clock::time_point{Clock::duration(std::atoll(ended.output.c_str()))};
}

// The faults of a child that was to end with the code within a moment of
// its exit's beginning.
std::vector<std::string> judged(const Ended& ended, const std::string& what, int code)
{
    if (!ended.notStarted.empty()) {
        return {"exit child: " + ended.notStarted};
    }
    if (!ended.inTime) {
        return {"hung exit: " + what + ": still running after " + std::to_string(ended.bound.count()) + " s"};
    }
    if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != code) {
        return {"exit child: " + what + ": ended with " + describe(ended.status) + " (a report above may say why)"};
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended.at - exitBegan(ended));
    if (took > kExitBound) {
        return {"slow exit: " + what + ": the exit took " + std::to_string(took.count()) + " ms"};
    }
    return {};
}

void tellTheExitBegins()
{
    std::printf("%lld\n", static_cast<long long>(Clock::now().time_since_epoch().count()));
    std::fflush(stdout);
}

// The inside-a-callback child's link and draw, for its callbacks, which
// run while the process exits. Held by a static, so that a leak check at
// the exit finds it reachable.
struct Inside {
    ExitInside where;
    bool destroy;
    int code;
    MarlekLink* link = nullptr;
    std::atomic<bool> first{true};
    std::promise<void> letGo;
};

Inside* inside = nullptr;

// OpenSSL runs this first in its exit clean-up, on the exiting thread.
void noCloseMayRunElsewhere()
{
    if (test_seams::closesTheExitEnds() != 0) {
        _exit(kCloseRanAtCleanUp);
    }
}

void onFirstEvent()
{
    if (inside->where == ExitInside::EVENT_HANDLER && inside->destroy) {
        delete std::exchange(inside->link, nullptr);
    } else {
        inside->link->disconnect();
    }
    inside->letGo.set_value();
    if (inside->where == ExitInside::EVENT_HANDLER) {
        tellTheExitBegins();
        std::exit(inside->code);
    }
}

std::string described(const InsideCallback& drawn)
{
    std::string text = std::string("a ") + (drawn.tls ? "TLS" : "plain") + " link's ";
    switch (drawn.where) {
    case ExitInside::END_ON_CONNECTION_THREAD:
        text += "status callback exited as the connection's thread told of the end of the connection that its "
                "event handler let go of";
        break;
    case ExitInside::END_ON_LET_GOS_THREAD:
        text += std::string("status callback exited as ") + (drawn.destroy ? "the destructor" : "a disconnect") +
                " on the main thread told of the end of the connection that its event handler let go of";
        break;
    case ExitInside::EVENT_HANDLER:
        text += std::string("event handler exited once it had ") + (drawn.destroy ? "destroyed" : "disconnected") +
                " the link";
        break;
    }
    return text + (drawn.hung ? ", its workstation never answering the close frame" : "") + ", with code " +
           std::to_string(drawn.code);
}

} // namespace

int run(int argc, char** argv)
{
    // link_soak --exit-child PLAIN_PORT|- TLS_PORT CA_FILE
    if (argc != 5) {
        return 2;
    }
    const std::string plainPort = argv[2];
    if (plainPort != "-") {
        auto plain = std::make_unique<MarlekLink>("127.0.0.1", plainPort);
        if (codeOf(plain->connect()) != ErrorCodeEnum::NONE) {
            return kNotConnected;
        }
        if (!letGoInOwnCallback(std::move(plain))) {
            return kNoEvent;
        }
    }
    auto tls = std::make_unique<MarlekLink>(
        "localhost", argv[3], MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS);
    tls->sslSetTrustedCaFileList({argv[4]});
    if (codeOf(tls->connect()) != ErrorCodeEnum::NONE) {
        return kNotConnected;
    }
    if (!letGoInOwnCallback(std::move(tls))) {
        return kNoEvent;
    }
    tellTheExitBegins();
    return 0;
}

std::vector<std::string> exitAfterClosings(bool plainFirst, bool hung)
{
    OwnWorkstation plain(false, hung);
    OwnWorkstation tls(true, hung);
    plain.startPushing();
    tls.startPushing();
    const Ended ended =
        runItself({kOption, plainFirst ? plain.fake().port() : "-", tls.fake().port(), caFile()}, kChildBound);
    const std::string what = std::string("a program that let go of ") + (plainFirst ? "a plain link, then " : "") +
                             "a TLS link in its own callback, then exited" +
                             (hung ? ", its workstations never answering the close frame" : "");
    return judged(ended, what, 0);
}

int runInside(int argc, char** argv)
{
    // link_soak --exit-inside-callback-child PORT TLS CA_FILE WHERE DESTROY CODE
    if (argc != 8) {
        return 2;
    }
    const bool tls = std::string_view(argv[3]) == "1";
    inside = new Inside{static_cast<ExitInside>(std::atoi(argv[5])), std::string_view(argv[6]) == "1",
                        std::atoi(argv[7])};
    OPENSSL_atexit(noCloseMayRunElsewhere);
    inside->link = new MarlekLink(
        tls ? "localhost" : "127.0.0.1", argv[2],
        tls ? MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS : 0);
    if (tls) {
        inside->link->sslSetTrustedCaFileList({argv[4]});
    }
    inside->link->setConnectionStatusCallback([](MarlekLinkConnectionStatusEnum status) {
        if (status == MarlekLinkConnectionStatusEnum::DISCONNECTED && inside->where != ExitInside::EVENT_HANDLER) {
            tellTheExitBegins();
            std::exit(inside->code);
        }
    });
    inside->link->setEventHandler(messageHandler([](const boost::json::object&) {
        if (inside->first.exchange(false)) {
            onFirstEvent();
        }
    }));
    if (codeOf(inside->link->connect()) != ErrorCodeEnum::NONE) {
        return kNotConnected;
    }
    if (inside->letGo.get_future().wait_for(kFirstEvent) != std::future_status::ready) {
        return kNoEvent;
    }
    if (inside->where == ExitInside::END_ON_LET_GOS_THREAD) {
        if (inside->destroy) {
            delete std::exchange(inside->link, nullptr);
        } else {
            inside->link->disconnect();
        }
        std::_Exit(kLetGoReturned);
    }
    // The callback's exit, on another thread, ends the process.
    for (;;) {
        pause();
    }
}

std::vector<std::string> exitInsideCallback(const InsideCallback& drawn)
{
    InsideCallback shaped = drawn;
    // The connection's thread tells of the end once the workstation has
    // answered, and of a link that was destroyed nobody does; a let-go tells
    // of it itself only while the close still waits for the workstation.
    if (shaped.where == ExitInside::END_ON_CONNECTION_THREAD) {
        shaped.hung = false;
        shaped.destroy = false;
    } else if (shaped.where == ExitInside::END_ON_LET_GOS_THREAD) {
        shaped.hung = true;
    }
    OwnWorkstation station(shaped.tls, shaped.hung);
    station.startPushing();
    const Ended ended = runItself({kInsideOption, station.fake().port(), shaped.tls ? "1" : "0", caFile(),
                                   std::to_string(static_cast<int>(shaped.where)), shaped.destroy ? "1" : "0",
                                   std::to_string(shaped.code)},
                                  kInsideChildBound);
    return judged(ended, described(shaped), shaped.code);
}

} // namespace exit_child
