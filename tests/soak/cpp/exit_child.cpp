#include "exit_child.hpp"

#include "own_workstation.hpp"

#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"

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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
constexpr auto kFirstEvent = 10s;
// The child's exit codes of its own.
constexpr int kNotConnected = 3;
constexpr int kNoEvent = 4;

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
    return "exit code " + std::to_string(WEXITSTATUS(status));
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
    // The moment the exit begins, on the clock the parent reads too.
    std::printf("%lld\n", static_cast<long long>(Clock::now().time_since_epoch().count()));
    std::fflush(stdout);
    return 0;
}

std::vector<std::string> exitAfterClosings(bool plainFirst, bool hung)
{
    OwnWorkstation plain(false, hung);
    OwnWorkstation tls(true, hung);
    plain.startPushing();
    tls.startPushing();
    const std::string ca = caFile();
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return {"exit child: no pipe"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe";
    std::string option = kOption;
    std::string plainPort = plainFirst ? plain.fake().port() : "-";
    std::string tlsPort = tls.fake().port();
    std::string caPath = ca;
    char* arguments[] = {program.data(), option.data(), plainPort.data(), tlsPort.data(), caPath.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return {"exit child: not started"};
    }
    // Its output ends when it does, or the bound.
    const auto deadline = Clock::now() + kChildBound;
    std::string text;
    char buffer[64];
    for (pollfd readable{output[0], POLLIN, 0}; Clock::now() < deadline;) {
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const ssize_t read = ::read(output[0], buffer, sizeof buffer);
        if (read <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(read));
    }
    close(output[0]);
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) == child) && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const auto exited = Clock::now();
    const std::string what = std::string("a program that let go of ") + (plainFirst ? "a plain link, then " : "") +
                             "a TLS link in its own callback, then exited" +
                             (hung ? ", its workstations never answering the close frame" : "");
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return {"hung exit: " + what + ": still running after " + std::to_string(kChildBound.count()) + " s"};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {"exit child: " + what + ": ended with " + describe(status) + " (a report above says why)"};
    }
    const Clock::time_point began{Clock::duration(std::atoll(text.c_str()))};
    if (exited - began > kExitBound) {
        return {"slow exit: " + what + ": the exit took " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(exited - began).count()) + " ms"};
    }
    return {};
}

} // namespace exit_child
