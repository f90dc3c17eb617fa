// An exit made inside a callback of a link, as one table, each cell in a
// child process of its own: where the exit is made × what closes the same
// link meanwhile × plain or TLS. Whatever close of the link waits for the
// exiting thread, or for a report that thread is inside, the process ends
// within a moment, with the code the callback gave and without a crash;
// every close but the one the exiting thread is inside has ended before
// OpenSSL cleans up; and a let-go of the program's own thread that waits for
// the callback goes on waiting rather than return into the exit.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/self_child.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/inbox.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"
#include "marlek_test_seams/worker_stop_seam.hpp"

#include <openssl/crypto.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using fake_workstation::Inbox;
using Status = MarlekLinkConnectionStatusEnum;
using Clock = std::chrono::steady_clock;

// Generous: only a hang or a lost event takes this long.
constexpr auto kBound = 40s;
// The exit takes about a second at most; the margin is for a loaded
// two-core machine under a sanitizer. Waiting out a close's 30 s limit, or
// a hang, takes longer.
constexpr auto kExitBound = 10s;

// The child's exit codes: the callback's, to tell its exit from any other;
// and the child's own faults.
constexpr int kCallbacksCode = 7;
constexpr int kSetUpFailed = 2;
constexpr int kCloseRanAtCleanUp = 3;
constexpr int kLetGoReturned = 4;

constexpr const char* kPortVariable = "MARLEK_EXIT_INSIDE_PORT";
constexpr const char* kCaVariable = "MARLEK_EXIT_INSIDE_CA";

enum class Where {
    CONNECTED,
    END_ON_CONNECTION_THREAD,
    END_ON_DISCONNECTS_THREAD,
    END_ON_DESTRUCTORS_THREAD,
    END_ON_CLOSING_THREAD,
    EVENT
};
enum class Closing { NOTHING, OWN_CALLBACK, CANCELLED_CONNECT, INTERRUPTED, PROGRAM_WAITS };

constexpr std::array kWheres{Where::CONNECTED,
                             Where::END_ON_CONNECTION_THREAD,
                             Where::END_ON_DISCONNECTS_THREAD,
                             Where::END_ON_DESTRUCTORS_THREAD,
                             Where::END_ON_CLOSING_THREAD,
                             Where::EVENT};
constexpr std::array kClosings{Closing::NOTHING, Closing::OWN_CALLBACK, Closing::CANCELLED_CONNECT,
                               Closing::INTERRUPTED, Closing::PROGRAM_WAITS};

// The status callback as it hears CONNECTED, on the connection's thread;
// as it hears DISCONNECTED on the connection's thread (a lost or closed
// connection), on the thread of a disconnect or of the destructor that
// tells of the end itself, made on the main thread, and on the thread of a
// close of its own that tells of it (the connection's thread stopped where
// it stood by the close); and an event handler.
constexpr std::array kWhereNames{"Connected",          "EndOnConnectionThread", "EndOnDisconnectsThread",
                                 "EndOnDestructorsThread", "EndOnClosingThread",  "EventHandler"};
// Nothing else closes the link; it was let go of in its own callback, which
// leaves its close to a thread of its own; a connect that waited for its
// replaced session's callback was cancelled, which leaves that session's
// close to a thread of its own; a disconnect's wait was interrupted, which
// does the same; a disconnect of the program's main thread waits for the
// callback, and goes on waiting through the exit: it never returns into the
// exit's clean-ups.
constexpr std::array kClosingNames{"NothingCloses", "LetGoInOwnCallback", "CancelledConnect", "InterruptedLetGo",
                                   "ProgramsLetGoWaits"};

struct Cell {
    Where where;
    Closing closing;
    bool tls;
};

bool endOnALetGosThread(Where where)
{
    return where == Where::END_ON_DISCONNECTS_THREAD || where == Where::END_ON_DESTRUCTORS_THREAD;
}

// Why a combination is no cell of the table; nullptr for a cell. The one
// place where combinations are left out.
const char* notACell(const Cell& cell)
{
    if (endOnALetGosThread(cell.where) && cell.closing == Closing::NOTHING) {
        return "a let-go tells of the end on its own thread only while another let-go's close still waits for the "
               "workstation's answer; alone, it waits for the connection's thread, which tells of it";
    }
    if (endOnALetGosThread(cell.where) && cell.closing == Closing::CANCELLED_CONNECT) {
        return "a connect replaces only a session whose connection has ended, and that connection's thread tells "
               "of its end: no later let-go is left to tell of it";
    }
    if (cell.where == Where::CONNECTED && cell.closing == Closing::CANCELLED_CONNECT) {
        return "the close that a cancelled connect leaves waits only for the ended connection's status callback, "
               "which the next connect waits for too: no CONNECTED comes while that close still waits";
    }
    if (cell.where == Where::END_ON_CLOSING_THREAD
        && (cell.closing == Closing::NOTHING || cell.closing == Closing::CANCELLED_CONNECT)) {
        return "a close on a thread of its own tells of the end only of a connection it closed: nothing closes it "
               "here, or the cancelled connect's close finds its connection's end told already";
    }
    if (cell.closing == Closing::PROGRAM_WAITS
        && (endOnALetGosThread(cell.where) || cell.where == Where::END_ON_CLOSING_THREAD)) {
        return "the program's let-go waits for a callback of the connection's thread: one that tells of the end on "
               "the let-go's thread or on a close's own is made by no such wait";
    }
    if (cell.where == Where::EVENT && cell.closing == Closing::CANCELLED_CONNECT) {
        return "an event handler runs on a connected session, which a connect leaves alone (\"already connected\")";
    }
    return nullptr;
}

std::vector<Cell> cells()
{
    std::vector<Cell> all;
    for (const Where where : kWheres) {
        for (const Closing closing : kClosings) {
            for (const bool tls : {false, true}) {
                const Cell cell{where, closing, tls};
                if (notACell(cell) == nullptr) {
                    all.push_back(cell);
                }
            }
        }
    }
    return all;
}

std::string cellName(const Cell& cell)
{
    return std::string(kWhereNames[static_cast<int>(cell.where)]) + "_" + kClosingNames[static_cast<int>(cell.closing)]
           + "_" + (cell.tls ? "Tls" : "Plain");
}

void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << cellName(cell);
}

// Where the exit is made: let go of on the main thread, on a close's own
// thread, or on the thread that hears the connection's CONNECTED and runs
// its event handlers.
std::string exitingLine(const Cell& cell)
{
    if (endOnALetGosThread(cell.where)) {
        return "exiting on the main thread";
    }
    return cell.where == Where::END_ON_CLOSING_THREAD ? "exiting on another thread"
                                                      : "exiting on the connection's thread";
}

// The link stays connected to the exit: its connect thread, ended but not
// joined, is the process's to reclaim, which ThreadSanitizer reports as a
// leak.
bool leftConnected(const Cell& cell)
{
    return cell.closing == Closing::NOTHING || (cell.where == Where::CONNECTED && cell.closing == Closing::INTERRUPTED);
}

// Whose close must still wait for the workstation's answer as the exit
// comes: a let-go that tells of the end itself does so only then, and a
// connect after an interrupted disconnect meets that close only then. The
// closing handshake keeps its usual 30 s limit: far more than a cell takes,
// so that such a close is still under way whatever the machine's load.
bool neverAnswersClose(const Cell& cell)
{
    return endOnALetGosThread(cell.where) || (cell.where == Where::CONNECTED && cell.closing == Closing::INTERRUPTED);
}


enum class Act { NOTHING, SEND_EVENT, DROP };

// What the workstation does once the child has connected.
Act workstationActs(const Cell& cell)
{
    if (cell.where == Where::CONNECTED || (endOnALetGosThread(cell.where) && cell.closing == Closing::INTERRUPTED)) {
        return Act::NOTHING;
    }
    if (cell.where == Where::END_ON_CONNECTION_THREAD
        && (cell.closing == Closing::NOTHING || cell.closing == Closing::CANCELLED_CONNECT
            || cell.closing == Closing::PROGRAM_WAITS)) {
        return Act::DROP;
    }
    return Act::SEND_EVENT;
}

// The child's side: what outlives the test's stack, as the callbacks run
// while the process exits. Held by a static, so that a leak check at the
// exit finds it reachable.
struct ChildState {
    Cell cell;
    MarlekLink* link = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::mutex lock;
    std::thread::id connectionThread;
    std::atomic<int> connects{0};
    Inbox<Status> statuses;
    // A held callback has begun, and the main thread lets it go on.
    Inbox<int> entered;
    Inbox<int> released;
    // The link's own callback has let go of it.
    Inbox<int> letGo;
    std::atomic<bool> exiting{false};
};

ChildState* state = nullptr;

// One line to the parent, written at once.
void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void failSetUp(const std::string& why)
{
    say("set-up failed: " + why);
    _exit(kSetUpFailed);
}

void noteConnectionThread()
{
    const std::lock_guard held(state->lock);
    state->connectionThread = std::this_thread::get_id();
}

std::string thisThread()
{
    const std::lock_guard held(state->lock);
    if (std::this_thread::get_id() == state->mainThread) {
        return "the main thread";
    }
    return std::this_thread::get_id() == state->connectionThread ? "the connection's thread" : "another thread";
}

// The exit of the cell, made once, in a callback.
void exitHere()
{
    if (state->exiting.exchange(true)) {
        return;
    }
    say("exiting on " + thisThread());
    std::exit(kCallbacksCode);
}

// A callback held until the main thread lets it go on.
void holdHere()
{
    say("callback held");
    state->entered.push(1);
    if (!state->released.waitForCount(1, kBound)) {
        failSetUp("the held callback was never released");
    }
}

// OpenSSL runs this first in its exit clean-up, on the exiting thread.
void noCloseMayRunElsewhere()
{
    if (test_seams::closesTheExitEnds() != 0) {
        say("a close still ran on another thread as OpenSSL cleaned up");
        _exit(kCloseRanAtCleanUp);
    }
}

void onStatus(Status status)
{
    const Cell& cell = state->cell;
    if (status == Status::CONNECTED) {
        noteConnectionThread();
    }
    say(status == Status::CONNECTED ? "heard CONNECTED" : "heard DISCONNECTED");
    state->statuses.push(status);
    if (status == Status::CONNECTED) {
        // After an interrupted disconnect, the second connection's.
        const int exitsAt = cell.closing == Closing::INTERRUPTED ? 2 : 1;
        if (cell.where != Where::CONNECTED || ++state->connects != exitsAt) {
            return;
        }
        if (cell.closing == Closing::OWN_CALLBACK) {
            state->link->disconnect();
        } else if (cell.closing == Closing::PROGRAM_WAITS) {
            holdHere();
        }
        exitHere();
        return;
    }
    if (cell.where == Where::CONNECTED || cell.where == Where::EVENT) {
        return;
    }
    if (cell.closing == Closing::CANCELLED_CONNECT || cell.closing == Closing::PROGRAM_WAITS) {
        // Until a connect that waits for this callback has been cancelled,
        // or a disconnect waits for it.
        holdHere();
    }
    exitHere();
}

void onEvent()
{
    const Cell& cell = state->cell;
    noteConnectionThread();
    if (cell.closing == Closing::OWN_CALLBACK) {
        state->link->disconnect();
        say("let go in its own callback");
        state->letGo.push(1);
    } else if (cell.closing == Closing::INTERRUPTED || cell.closing == Closing::PROGRAM_WAITS) {
        // Until a disconnect that waits for this callback has been
        // interrupted, or waits for it.
        holdHere();
    }
    if (cell.where == Where::EVENT) {
        exitHere();
    }
}

MarlekLink* linkFromTheParent(bool tls)
{
    const char* const port = std::getenv(kPortVariable);
    const char* const ca = std::getenv(kCaVariable);
    if (port == nullptr || ca == nullptr) {
        failSetUp("no workstation given");
    }
    auto* const link = new MarlekLink(tls ? "localhost" : "127.0.0.1", port,
                                      tls ? MarlekLinkConnectionFlags::USE_SSL
                                                | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS
                                          : 0U);
    if (tls) {
        TlsConfiguration configuration;
        // The parent's test CA: each process makes its own.
        configuration.trusted_ca_certificates = {ca};
        link->sslSetTlsConfiguration(configuration);
    }
    return link;
}

void connectOrFail()
{
    if (const ErrorObject error = state->link->connect(); error != ErrorObject()) {
        failSetUp("connect failed: " + formatted(error));
    }
}

// The exit, made on another thread, ends the process; the main thread
// waits for it, if need be until the parent gives up on the child.
[[noreturn]] void awaitTheExit()
{
    for (;;) {
        pause();
    }
}

// A connect that waits for the status callback held as it hears the lost
// connection's end, cancelled there: the replaced session's close goes on
// on a thread of its own, still waiting for that callback.
void cancelAConnectThatWaits()
{
    if (!state->entered.waitForCount(1, kBound)) {
        failSetUp("the lost connection's end was never heard");
    }
    std::jthread canceller([](std::stop_token connectReturned) {
        if (test_seams::WaitForGraphWatch::until([] { return test_seams::closesAwaited() >= 1; }, kBound,
                                                 connectReturned)) {
            state->link->cancelPendingOperations();
        }
    });
    const ErrorObject cancelled = state->link->connect();
    canceller.request_stop();
    canceller.join();
    if (cancelled.getErrorCodeEnum() != ErrorCodeEnum::STOPPED_MANUALLY) {
        failSetUp("the connect was not cancelled: " + formatted(cancelled));
    }
    say("connect cancelled");
}

// A disconnect that waits for the held callback, which exits once it
// waits: the exit must neither wait for it nor let it return.
[[noreturn]] void disconnectWhileTheCallbackExits()
{
    if (!state->entered.waitForCount(1, kBound)) {
        failSetUp("the callback was never held");
    }
    // Left to itself: the main thread, which would join it, waits for good.
    std::thread([] {
        static_cast<void>(letGoWaitsOrReturned(std::stop_token(), kBound));
        state->released.push(1);
    }).detach();
    say("disconnecting");
    state->link->disconnect();
    say("the let-go returned without the status callback's exit");
    _exit(kLetGoReturned);
}

// The main thread goes on beside an exit made on another thread, which
// destroys the test framework's objects, the cell's parameter among them:
// it uses its own copy and what the state holds.
void runChild(const Cell cell)
{
    state = new ChildState{.cell = cell};
    OPENSSL_atexit(noCloseMayRunElsewhere);
    if (cell.where == Where::END_ON_CLOSING_THREAD) {
        test_seams::stopWorkersAtTheClose(true);
    }
    state->link = linkFromTheParent(cell.tls);
    state->link->setConnectionStatusCallback(onStatus);
    const bool hasHandler = cell.where == Where::EVENT || cell.closing == Closing::OWN_CALLBACK
                            || ((cell.where == Where::END_ON_CONNECTION_THREAD
                                 || cell.where == Where::END_ON_CLOSING_THREAD)
                                && cell.closing == Closing::INTERRUPTED);
    if (hasHandler) {
        state->link->setEventHandler(messageHandler([](const auto&) {
            // The first message only: the workstation sends one.
            onEvent();
        }));
    }
    connectOrFail();
    if (cell.where == Where::CONNECTED && cell.closing != Closing::INTERRUPTED
        && cell.closing != Closing::PROGRAM_WAITS) {
        // The exit may be under way already.
        awaitTheExit();
    }
    if (!state->statuses.waitForCount(1, kBound)) {
        failSetUp("CONNECTED was never heard");
    }
    if (workstationActs(cell) != Act::NOTHING) {
        say("connected");
    }
    switch (cell.closing) {
    case Closing::NOTHING:
        break;
    case Closing::OWN_CALLBACK:
        if (!state->letGo.waitForCount(1, kBound)) {
            failSetUp("the event handler never let go of the link");
        }
        break;
    case Closing::CANCELLED_CONNECT:
        cancelAConnectThatWaits();
        break;
    case Closing::INTERRUPTED:
        if (workstationActs(cell) == Act::SEND_EVENT && !state->entered.waitForCount(1, kBound)) {
            failSetUp("the event handler never ran");
        }
        disconnectInterruptedOnceItWaits(*state->link, kBound);
        say("disconnect interrupted");
        break;
    case Closing::PROGRAM_WAITS:
        disconnectWhileTheCallbackExits();
    }
    // Lets a held callback go on to its exit, or makes the let-go whose
    // status callback exits; a connect after an interrupted disconnect
    // connects anew, and its CONNECTED exits.
    state->released.push(1);
    if (cell.where == Where::END_ON_DISCONNECTS_THREAD) {
        state->link->disconnect();
    } else if (cell.where == Where::END_ON_DESTRUCTORS_THREAD) {
        delete std::exchange(state->link, nullptr);
    } else if (cell.where == Where::CONNECTED) {
        connectOrFail();
    }
    if (endOnALetGosThread(cell.where)) {
        say("the let-go returned without the status callback's exit");
        _exit(kLetGoReturned);
    }
    awaitTheExit();
}

std::string whatTheCodeSays(int code)
{
    switch (code) {
    case kSetUpFailed:
        return "the child's set-up failed";
    case kCloseRanAtCleanUp:
        return "a close still ran on another thread as OpenSSL cleaned up";
    case kLetGoReturned:
        return "a let-go returned without the callback's exit, or into it";
    case 128 + SIGABRT:
        return "aborted";
    default:
        return code > 128 ? "ended by signal " + std::to_string(code - 128) : "another exit";
    }
}

// The child's lines as they come, kept for the failure messages.
class ChildLines {
public:
    explicit ChildLines(SelfChild& child) : child(child) {}

    // The first line from now on that begins with start.
    std::optional<std::string> upTo(std::string_view start)
    {
        while (const auto line = child.nextLine(kBound)) {
            seen += "\n  " + *line;
            if (line->starts_with(start)) {
                return line;
            }
        }
        return std::nullopt;
    }

    // Every line so far, for a failure's message: those still to come are
    // read until the child ends, or falls silent for a moment.
    std::string all()
    {
        while (const auto line = child.nextLine(1s)) {
            seen += "\n  " + *line;
        }
        return seen.empty() ? " nothing" : seen;
    }

private:
    SelfChild& child;
    std::string seen;
};

FakeWorkstationOptions stationOptions(const Cell& cell)
{
    FakeWorkstationOptions options;
    if (cell.tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    // Reads nothing from the upgrade on, the close frame included.
    options.pauseReadingAfterUpgrade = neverAnswersClose(cell);
    return options;
}

void runCell(const Cell& cell)
{
    FakeWorkstation workstation(stationOptions(cell));
    setenv(kPortVariable, workstation.port().c_str(), 1);
    setenv(kCaVariable, TlsTestMaterial::shared().ca.certificatePem.c_str(), 1);
    const char* const tsanOptions = std::getenv("TSAN_OPTIONS");
    const std::string inherited = tsanOptions == nullptr ? "" : tsanOptions;
    if (leftConnected(cell)) {
        setenv("TSAN_OPTIONS", (inherited + ":report_thread_leaks=0").c_str(), 1);
    }
    SelfChild child("exit inside a callback");
    if (tsanOptions == nullptr) {
        unsetenv("TSAN_OPTIONS");
    } else {
        setenv("TSAN_OPTIONS", inherited.c_str(), 1);
    }
    ChildLines lines(child);
    if (const Act act = workstationActs(cell); act != Act::NOTHING) {
        ASSERT_TRUE(lines.upTo("connected")) << "the child never got connected; its lines:" << lines.all();
        if (act == Act::SEND_EVENT) {
            workstation.sendText(kServerMessage);
        } else {
            workstation.dropConnection();
        }
    }
    const auto exiting = lines.upTo("exiting");
    ASSERT_TRUE(exiting) << "no callback of the child made its exit; its lines:" << lines.all();
    const auto began = Clock::now();
    const auto code = child.waitForEnd(kBound);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    ASSERT_TRUE(code) << "the exit made in the callback still waits after " << kBound.count()
                      << " s; the child's lines:" << lines.all();
    EXPECT_EQ(*code, kCallbacksCode) << "the child ended with " << *code << " (" << whatTheCodeSays(*code)
                                     << "); its lines:" << lines.all();
    EXPECT_LT(took, kExitBound) << "the exit took " << took.count() << " ms; the child's lines:" << lines.all();
    EXPECT_EQ(*exiting, exitingLine(cell)) << "the cell meant to exit elsewhere; the child's lines:" << lines.all();
}

class ExitInsideCallback : public ::testing::TestWithParam<Cell> {};

TEST_P(ExitInsideCallback, EndsAtOnceWithTheCallbacksCode)
{
    if (SelfChild::childPart().empty()) {
        runCell(GetParam());
    } else {
        runChild(GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Link, ExitInsideCallback, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return cellName(info.param); });

} // namespace
