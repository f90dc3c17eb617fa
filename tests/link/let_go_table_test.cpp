// Every way of letting go of a link, as one table: how it is let go × what
// runs meanwhile × how the workstation behaves × plain or TLS × the calling
// thread. Each cell checks what the header promises: from the moment the
// let-go begins no callback of the link starts; made on a thread in no
// callback it waits for a callback of the link that runs (the one of a
// session that connect replaced too); the status callback hears CONNECTED,
// then DISCONNECTED once, before the let-go returns and never after, or, let
// go of in the link's own callback, once that callback has returned; a call
// in progress ends; the connection ends; and a closing still under way at
// the process's exit does not hold the exit up for the closing handshake.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/self_child.hpp"
#include "support/server_message.hpp"
#include "support/timing_override.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/inbox.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_test_seams/session_closing_seams.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using fake_workstation::Inbox;
using Status = MarlekLinkConnectionStatusEnum;

// The closing handshake's limit in the cells, for a workstation that never
// answers the close frame; the exit's cells keep the usual 30 s, which
// their bound must stay far below.
constexpr auto kHandshake = 3s;
// Generous: only a hang or a lost event takes this long.
constexpr auto kBound = 40s;
constexpr auto kExitBound = 10s;
constexpr int kQueued = 20;

enum class Way { DISCONNECT, DESTROY, CONNECT, OWN_CALLBACK, OTHER_CALLBACK, INTERRUPTED, EXIT };
enum class Runs { NOTHING, CALLBACK, ENDLESS_CALLBACK, JOB, REQUEST };
enum class Station { ANSWERS, NEVER_ANSWERS_CLOSE, GONE };
enum class Caller { MAIN, PLAIN, CALLBACK };

constexpr std::array kWays{Way::DISCONNECT,     Way::DESTROY,     Way::CONNECT, Way::OWN_CALLBACK,
                           Way::OTHER_CALLBACK, Way::INTERRUPTED, Way::EXIT};
constexpr std::array kRuns{Runs::NOTHING, Runs::CALLBACK, Runs::ENDLESS_CALLBACK, Runs::JOB, Runs::REQUEST};
constexpr std::array kStations{Station::ANSWERS, Station::NEVER_ANSWERS_CLOSE, Station::GONE};
constexpr std::array kCallers{Caller::MAIN, Caller::PLAIN, Caller::CALLBACK};

// Disconnect, the destructor, connect replacing the session, disconnect in
// the link's own callback or in another link's, disconnect after a connect
// that an interrupt ended while the replaced session's callback ran, and
// the exit of a process whose link's closing is still under way (begun in
// the link's own callback).
constexpr std::array kWayNames{"Disconnect",         "Destroy",     "ConnectReplaces", "InOwnCallback",
                               "InOtherLinksCallback", "Interrupted", "Exit"};
constexpr std::array kRunsNames{"Nothing", "Callback", "EndlessCallback", "Job", "Request"};
constexpr std::array kStationNames{"Answers", "NeverAnswersClose", "Gone"};
constexpr std::array kCallerNames{"Main", "Plain", "Callback"};

struct Cell {
    Way way;
    Runs runs;
    Station station;
    bool tls;
    Caller caller;
};

// Why a combination is no cell of the table; nullptr for a cell. The one
// place where combinations are left out.
const char* notACell(const Cell& cell)
{
    const bool wayInACallback = cell.way == Way::OWN_CALLBACK || cell.way == Way::OTHER_CALLBACK || cell.way == Way::EXIT;
    if (wayInACallback != (cell.caller == Caller::CALLBACK)) {
        return "the ways in a callback name their thread; the others are made on threads in no callback";
    }
    if (cell.way == Way::OWN_CALLBACK && (cell.runs == Runs::CALLBACK || cell.runs == Runs::ENDLESS_CALLBACK)) {
        return "a link's callbacks run one at a time: none other runs while its own callback lets go of it";
    }
    if (cell.way == Way::DESTROY && (cell.runs == Runs::JOB || cell.runs == Runs::REQUEST)) {
        return "a call in progress on another thread uses the link: destroying the link under it is the "
               "program's fault";
    }
    if ((cell.way == Way::CONNECT || cell.way == Way::INTERRUPTED) && cell.station != Station::GONE) {
        return "connect replaces a session that is no longer connected; a connected one it leaves alone, "
               "answering \"already connected\"";
    }
    if (cell.way == Way::INTERRUPTED && cell.runs != Runs::ENDLESS_CALLBACK) {
        return "an interrupt ends a wait for a running callback, which lasts only for one that does not return";
    }
    if (cell.way == Way::EXIT && cell.runs != Runs::NOTHING) {
        return "the exit's cells ask how long a closing still under way holds the exit; what else runs then is "
               "the program's to end";
    }
    return nullptr;
}

std::vector<Cell> cells()
{
    std::vector<Cell> all;
    for (const Way way : kWays) {
        for (const Runs runs : kRuns) {
            for (const Station station : kStations) {
                for (const bool tls : {false, true}) {
                    for (const Caller caller : kCallers) {
                        const Cell cell{way, runs, station, tls, caller};
                        if (notACell(cell) == nullptr) {
                            all.push_back(cell);
                        }
                    }
                }
            }
        }
    }
    return all;
}

std::string cellName(const Cell& cell)
{
    return std::string(kWayNames[static_cast<int>(cell.way)]) + "_" + kRunsNames[static_cast<int>(cell.runs)] + "_"
           + kStationNames[static_cast<int>(cell.station)] + "_" + (cell.tls ? "Tls" : "Plain") + "_"
           + kCallerNames[static_cast<int>(cell.caller)];
}

void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << cellName(cell);
}

FakeWorkstationOptions stationOptions(const Cell& cell)
{
    FakeWorkstationOptions options;
    if (cell.tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    // Reads nothing from the upgrade on, the close frame included: pausing
    // later would leave a read under way that still took the close frame.
    options.pauseReadingAfterUpgrade = cell.station == Station::NEVER_ANSWERS_CLOSE;
    return options;
}

std::unique_ptr<MarlekLink> linkTo(const FakeWorkstation& workstation, bool tls)
{
    return linkToFake(workstation, tls);
}

// What the let-go link's callbacks did, outliving the link.
struct Seen {
    std::mutex lock;
    // CONNECTED and DISCONNECTED, in the order heard.
    std::vector<Status> statuses;
    std::atomic<bool> letGoBegun{false};
    std::atomic<bool> letGoReturned{false};
    std::atomic<int> running{0};
    std::atomic<int> late{0};
    std::atomic<int> statusAfterReturn{0};
    // DISCONNECTED heard while an event handler of the link ran.
    std::atomic<int> disconnectedBesideHandler{0};
    Inbox<int> disconnected;

    std::vector<Status> heard()
    {
        const std::lock_guard held(lock);
        return statuses;
    }
};

// CONNECTED, DISCONNECTED, CONNECTED, ...: each session reports its end
// once, after its start.
bool alternates(const std::vector<Status>& statuses)
{
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (statuses[i] != (i % 2 == 0 ? Status::CONNECTED : Status::DISCONNECTED)) {
            return false;
        }
    }
    return true;
}

// Whether the let-go returns with DISCONNECTED heard. In the link's own
// callback it cannot: the status callback would run inside the callback that
// let go, and the close follows that callback's return. There DISCONNECTED
// is heard once that callback has returned, and once only.
bool disconnectedBeforeReturn(const Cell& cell)
{
    return cell.way != Way::OWN_CALLBACK;
}

std::string told(const std::vector<Status>& statuses)
{
    std::string text;
    for (const Status status : statuses) {
        text += status == Status::CONNECTED ? "CONNECTED " : "DISCONNECTED ";
    }
    return text.empty() ? "nothing" : text;
}

// Once the link has seen its connection end: what connect needs before it
// replaces the session. The link's state gives no event of its own while a
// callback of it runs: it is looked at slice by slice.
bool seesItGone(const MarlekLink& link)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (link.isConnected()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads the child's lines up to wanted; false when its output ended first
// or no line came within the bound.
bool readUpTo(SelfChild& child, const std::string& wanted)
{
    std::optional<std::string> line;
    do {
        line = child.nextLine(kBound);
    } while (line && *line != wanted);
    return line.has_value();
}

class LetGoTable : public ::testing::TestWithParam<Cell> {
protected:
    void runExitChild();
    void runExitCell();
};

// The child of an exit cell: its link's own callback disconnects it, and the
// process exits while the closing is under way.
void LetGoTable::runExitChild()
{
    const Cell cell = GetParam();
    const char* const port = std::getenv("MARLEK_LET_GO_TABLE_PORT");
    ASSERT_NE(port, nullptr);
    auto link = std::make_unique<MarlekLink>(cell.tls ? "localhost" : "127.0.0.1", port,
                                             cell.tls ? MarlekLinkConnectionFlags::USE_SSL
                                                            | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS
                                                      : 0U);
    if (cell.tls) {
        TlsConfiguration configuration;
        // The parent's test CA: each process makes its own.
        const char* const ca = std::getenv("MARLEK_LET_GO_TABLE_CA");
        ASSERT_NE(ca, nullptr);
        configuration.trusted_ca_certificates = {ca};
        link->sslSetTlsConfiguration(configuration);
    }
    ASSERT_EQ(link->connect(), ErrorObject());
    Inbox<int> letGo;
    link->setEventHandler(messageHandler([&](const auto&) {
        if (letGo.size() == 0) {
            // The parent drops a workstation that goes away only now: a drop
            // made at once may overtake the message on its way.
            std::cout << "heard" << std::endl;
            link->disconnect();
            letGo.push(1);
        }
    }));
    std::cout << "connected" << std::endl;
    ASSERT_TRUE(letGo.waitForCount(1, kBound));
    std::cout << "let go" << std::endl;
    // The process exits with its session's closing still under way, left to
    // the exit. The link is never destroyed: its destructor, a let-go too,
    // would wait for that closing first.
    std::exit(0);
}

void LetGoTable::runExitCell()
{
    const Cell cell = GetParam();
    FakeWorkstation workstation(stationOptions(cell));
    setenv("MARLEK_LET_GO_TABLE_PORT", workstation.port().c_str(), 1);
    setenv("MARLEK_LET_GO_TABLE_CA", TlsTestMaterial::shared().ca.certificatePem.c_str(), 1);
    SelfChild child("exit");
    ASSERT_TRUE(readUpTo(child, "connected")) << "the child did not connect";
    workstation.sendText(kServerMessage);
    ASSERT_TRUE(readUpTo(child, "heard")) << "the child's link never heard the message";
    if (cell.station == Station::GONE) {
        workstation.dropConnection();
    }
    ASSERT_TRUE(readUpTo(child, "let go")) << "the child's callback never let go of its link";
    const auto exiting = std::chrono::steady_clock::now();
    const auto code = child.waitForEnd(kBound);
    const auto took = std::chrono::steady_clock::now() - exiting;
    ASSERT_TRUE(code) << "the exit still waits after " << kBound.count() << " s";
    EXPECT_EQ(*code, 0);
    EXPECT_LT(took, kExitBound) << "the exit waited for the closing handshake of a link let go of before it";
}

TEST_P(LetGoTable, KeepsWhatTheHeaderPromises)
{
    const Cell cell = GetParam();
    if (cell.way == Way::EXIT) {
        if (SelfChild::childPart() == "exit") {
            runExitChild();
        } else {
            runExitCell();
        }
        return;
    }
    const TimingOverride timing(LinkLlSessionTiming{}.heartbeatWait, kHandshake);
    FakeWorkstation workstation(stationOptions(cell));
    FakeWorkstation otherWorkstation;
    const auto seen = std::make_shared<Seen>();

    // A callback of the link that runs while the let-go begins: returns by
    // itself once the let-go waits for it or has returned, or (endless)
    // once the test releases it.
    std::stop_source letGoReturned;
    std::promise<void> entered;
    std::promise<void> release;
    // Set once a workstation that goes away has gone.
    std::promise<void> wentAway;
    const std::shared_future<void> gone = wentAway.get_future().share();
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> releasedByItsBound{false};
    std::atomic<bool> first{true};
    const bool callbackRuns = cell.runs == Runs::CALLBACK || cell.runs == Runs::ENDLESS_CALLBACK;

    std::unique_ptr<MarlekLink> other;
    std::unique_ptr<MarlekLink> link = linkTo(workstation, cell.tls);
    // A connect replaces only a session that has ended: the callback it
    // meets is the one that hears of that end.
    const bool replacing = cell.way == Way::CONNECT || cell.way == Way::INTERRUPTED;
    const auto runTheCallback = [&] {
        if (cell.runs == Runs::CALLBACK) {
            static_cast<void>(letGoWaitsOrReturned(letGoReturned.get_token(), kBound));
        } else if (cell.runs == Runs::ENDLESS_CALLBACK) {
            releasedByItsBound = released.wait_for(kBound) != std::future_status::ready;
        }
    };
    // The connect's CONNECTED may still be on its way when it returns; a
    // let-go silences it then, so the cell waits for it first.
    std::promise<void> connectedHeard;
    std::atomic<bool> firstConnected{true};
    link->setConnectionStatusCallback([&, seen](Status status) {
        if (seen->letGoReturned) {
            ++seen->statusAfterReturn;
        }
        if (status == Status::CONNECTED && firstConnected.exchange(false)) {
            connectedHeard.set_value();
        }
        if (status == Status::CONNECTED || status == Status::DISCONNECTED) {
            const std::lock_guard held(seen->lock);
            seen->statuses.push_back(status);
        }
        if (status == Status::DISCONNECTED) {
            if (seen->running > 0) {
                ++seen->disconnectedBesideHandler;
            }
            seen->disconnected.push(1);
        }
        if (replacing && callbackRuns && status == Status::DISCONNECTED && first.exchange(false)) {
            ++seen->running;
            entered.set_value();
            runTheCallback();
            --seen->running;
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_EQ(connectedHeard.get_future().wait_for(kBound), std::future_status::ready)
        << "the status callback never heard CONNECTED";

    Inbox<int> runningAtReturn;
    // Sets an endless callback free: see below.
    std::thread releaser;
    // The let-go of the cell, on whatever thread makes it.
    const auto letGoOnce = [&] {
        seen->letGoBegun = true;
        switch (cell.way) {
        case Way::DESTROY:
            link.reset();
            break;
        case Way::CONNECT:
            if (const ErrorObject error = link->connect(); error != ErrorObject()) {
                ADD_FAILURE() << "connect failed: " << formatted(error);
            }
            break;
        case Way::INTERRUPTED: {
            {
                // As a main thread whose signal handler raised meanwhile.
                std::stop_source interrupt;
                interrupt.request_stop();
                const InterruptibleWaits waits(interrupt.get_token());
                static_cast<void>(link->connect());
            }
            // The disconnect that follows waits for the replaced session's
            // callback, which goes free once it does.
            releaser = std::thread([&release, token = letGoReturned.get_token()] {
                static_cast<void>(letGoWaitsOrReturned(token, kBound));
                release.set_value();
            });
            link->disconnect();
            break;
        }
        default:
            link->disconnect();
            break;
        }
        runningAtReturn.push(seen->running);
        seen->letGoReturned = true;
        letGoReturned.request_stop();
    };

    link->setEventHandler(messageHandler([&, seen](const auto&) {
        ++seen->running;
        if (seen->letGoBegun && !seen->letGoReturned) {
            ++seen->late;
        }
        if (first.exchange(false)) {
            entered.set_value();
            if (cell.way == Way::OWN_CALLBACK) {
                if (cell.station == Station::GONE) {
                    static_cast<void>(gone.wait_for(kBound));
                }
                letGoOnce();
            } else {
                runTheCallback();
            }
        } else if (seen->letGoReturned) {
            ++seen->late;
        }
        --seen->running;
    }));

    // A call in progress on a thread of its own.
    std::future<ErrorObject> call;
    if (cell.runs == Runs::JOB) {
        workstation.router().setJobScript(FakeJobScript().sleep(10min));
    }
    if (cell.runs == Runs::REQUEST) {
        FakeReplyOverride silent;
        silent.mode = FakeReplyOverride::Mode::NoReply;
        workstation.router().setReplyOverride("/status", silent);
    }
    auto job = std::make_shared<CvJob>(CvParameters{});
    if (cell.runs == Runs::JOB || cell.runs == Runs::REQUEST) {
        link->setRequestTimeout(10min);
        MarlekLink* const calling = link.get();
        const bool isJob = cell.runs == Runs::JOB;
        call = std::async(std::launch::async, [calling, job, isJob] {
            if (isJob) {
                return calling->doJob(*job);
            }
            const auto status = calling->getWorkstationStatus();
            return status ? ErrorObject() : status.error();
        });
        if (cell.station != Station::NEVER_ANSWERS_CLOSE) {
            ASSERT_TRUE(askedFor(workstation, isJob ? "/job/start" : "/status", kBound));
        }
    }
    auto hasEntered = entered.get_future();
    if ((callbackRuns && !replacing) || cell.way == Way::OWN_CALLBACK) {
        for (int i = 0; i < kQueued; ++i) {
            workstation.sendText(kServerMessage);
        }
        ASSERT_EQ(hasEntered.wait_for(kBound), std::future_status::ready);
    }
    if (cell.station == Station::GONE) {
        workstation.dropConnection();
        ASSERT_TRUE(workstation.waitForConnectionEnd(kBound));
        wentAway.set_value();
        if (cell.way == Way::CONNECT || cell.way == Way::INTERRUPTED) {
            if (callbackRuns) {
                ASSERT_EQ(hasEntered.wait_for(kBound), std::future_status::ready);
            }
            ASSERT_TRUE(seesItGone(*link)) << "the link never saw its workstation go";
        }
    }

    // An endless callback goes free once a let-go that must wait for it
    // waits, or once the let-go has returned without waiting.
    if (cell.runs == Runs::ENDLESS_CALLBACK && cell.way != Way::INTERRUPTED) {
        releaser = std::thread([&release, token = letGoReturned.get_token()] {
            static_cast<void>(letGoWaitsOrReturned(token, kBound));
            release.set_value();
        });
    }

    switch (cell.way) {
    case Way::OWN_CALLBACK:
        // The first of the messages sent above lets go.
        break;
    case Way::OTHER_CALLBACK:
        other = std::make_unique<MarlekLink>("127.0.0.1", otherWorkstation.port());
        ASSERT_EQ(other->connect(), ErrorObject());
        other->setEventHandler(messageHandler([&](const auto&) {
            if (!seen->letGoBegun) {
                letGoOnce();
            }
        }));
        otherWorkstation.sendText(kServerMessage);
        break;
    default:
        if (cell.caller == Caller::MAIN) {
            letGoOnce();
        } else {
            std::thread(letGoOnce).join();
        }
        break;
    }

    ASSERT_TRUE(runningAtReturn.waitForCount(1, kBound)) << "the let-go never came back";
    if (releaser.joinable()) {
        releaser.join();
    }
    if (cell.way != Way::OWN_CALLBACK) {
        EXPECT_EQ(runningAtReturn.snapshot().front(), 0) << "the let-go returned while a callback of the link ran";
    }
    EXPECT_FALSE(releasedByItsBound) << "the endless callback was never released: a let-go waited for it";
    if (call.valid()) {
        EXPECT_EQ(call.wait_for(kBound), std::future_status::ready) << "a call in progress outlived the let-go";
    }
    // The closing is done once the connection has ended. A workstation that
    // reads nothing does not see its end.
    if (cell.way != Way::CONNECT && cell.station == Station::ANSWERS) {
        EXPECT_TRUE(workstation.waitUntil(
            [](const auto& connections) {
                return std::ranges::all_of(connections, [](const auto& connection) { return connection.ended; });
            },
            kBound))
            << "the connection never ended";
    }

    const auto atReturn = seen->heard();
    EXPECT_TRUE(alternates(atReturn)) << "the status callback heard " << told(atReturn);
    if (cell.way == Way::CONNECT) {
        EXPECT_GE(atReturn.size(), 2U) << "the replaced session's end went unheard: " << told(atReturn);
    } else if (disconnectedBeforeReturn(cell)) {
        EXPECT_EQ(atReturn.size() % 2, 0U) << "the status callback heard no DISCONNECTED before the let-go returned: "
                                           << told(atReturn);
    } else {
        EXPECT_TRUE(seen->disconnected.waitForCount(1, kBound))
            << "the status callback never heard DISCONNECTED after the callback that let go had returned: "
            << told(seen->heard());
        EXPECT_EQ(seen->disconnectedBesideHandler, 0)
            << "DISCONNECTED was heard before the callback that let go had returned";
    }
    other.reset();
    const bool connectedStill = cell.way == Way::CONNECT;
    link.reset();
    const auto atEnd = seen->heard();
    if (!connectedStill && disconnectedBeforeReturn(cell)) {
        EXPECT_EQ(seen->statusAfterReturn, 0) << "the status callback was called after the let-go returned: "
                                              << told(atEnd);
    }
    EXPECT_TRUE(alternates(atEnd) && atEnd.size() % 2 == 0) << "the status callback heard " << told(atEnd);
    EXPECT_EQ(seen->late, 0) << "a callback started after the let-go began";
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoTable, ::testing::ValuesIn(cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return cellName(info.param); });

// The limits and waits of a let-go, as a table of their own: each cell is
// a let-go whose timing is the point. The closing handshake's limit is
// short here (kLimit), and everything the cells wait for outlasts it by
// far, so that a wait counted from the wrong moment shows.
constexpr auto kLimit = 1s;
// Beyond the limit and the let-go's margin together (1.5 s).
constexpr auto kPastTheLimit = 3s;

enum class Timing {
    OUTLASTING_CALLBACK,
    INTERRUPTED_PAST_THE_LIMIT,
    CANCEL_DURING_CONNECTS_WAIT,
    TWO_AT_ONCE,
    CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT,
    DISCONNECT_AFTER_AN_INTERRUPTED_DISCONNECT,
    DESTROY_AFTER_AN_INTERRUPTED_DISCONNECT,
    EXIT_JOINS_LATE_CLOSES,
    DISCONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
    DESTROY_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
    CONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
    OTHER_CALLBACK_AFTER_AN_INTERRUPTED_DISCONNECT,
    OTHER_CALLBACK_AFTER_A_CANCELLED_CONNECT,
    OTHER_CALLBACK_WHILE_THE_OLD_CALLBACK_ASKS_IT,
    INTERRUPTED_CLOSE_KEEPS_ITS_LIMIT,
    CANCEL_ENDS_EVERY_CONNECT,
    SHUT_DOWN_ENDS_EVERY_CONNECT,
    CONNECT_AFTER_A_CANCEL,
    FIRST_OF_TWO_DISCONNECTS,
    CONNECT_AFTER_THE_FIRST_OF_TWO_DISCONNECTS
};
constexpr std::array kTimings{Timing::OUTLASTING_CALLBACK,
                              Timing::INTERRUPTED_PAST_THE_LIMIT,
                              Timing::CANCEL_DURING_CONNECTS_WAIT,
                              Timing::TWO_AT_ONCE,
                              Timing::CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT,
                              Timing::DISCONNECT_AFTER_AN_INTERRUPTED_DISCONNECT,
                              Timing::DESTROY_AFTER_AN_INTERRUPTED_DISCONNECT,
                              Timing::EXIT_JOINS_LATE_CLOSES,
                              Timing::DISCONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
                              Timing::DESTROY_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
                              Timing::CONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK,
                              Timing::OTHER_CALLBACK_AFTER_AN_INTERRUPTED_DISCONNECT,
                              Timing::OTHER_CALLBACK_AFTER_A_CANCELLED_CONNECT,
                              Timing::OTHER_CALLBACK_WHILE_THE_OLD_CALLBACK_ASKS_IT,
                              Timing::INTERRUPTED_CLOSE_KEEPS_ITS_LIMIT,
                              Timing::CANCEL_ENDS_EVERY_CONNECT,
                              Timing::SHUT_DOWN_ENDS_EVERY_CONNECT,
                              Timing::CONNECT_AFTER_A_CANCEL,
                              Timing::FIRST_OF_TWO_DISCONNECTS,
                              Timing::CONNECT_AFTER_THE_FIRST_OF_TWO_DISCONNECTS};
// A callback that runs past the let-go's limit, counted from the let-go's
// call; an interrupt that comes past that limit while a callback still
// runs; a cancellation of a connect that waits for the replaced session's
// running callback; a second disconnect while a first waits for a running
// callback; a let-go after a disconnect whose wait for a workstation that
// never answers the close frame was interrupted; the exit joining a close
// that a callback begins while the exit joins the others; a disconnect,
// the destructor or a connect in the status callback that a second
// disconnect runs as it hears the end; a let-go made in another link's
// callback after a disconnect or a connect whose wait was ended, and while
// the callback that the ended wait left running asks that other link; the
// close that goes on after an interrupt, within the limit it took up; a
// cancel or a shut-down while two connects wait for the replaced session's
// status callback, and a connect begun after a cancel; and the first of two
// disconnects while the second tells of the end, alone and followed by a
// connect.
constexpr std::array kTimingNames{"CallbackOutlastsTheLimit",
                                  "InterruptedPastTheLimit",
                                  "CancelDuringConnectsWait",
                                  "TwoAtOnce",
                                  "ConnectAfterAnInterruptedDisconnect",
                                  "DisconnectAfterAnInterruptedDisconnect",
                                  "DestroyAfterAnInterruptedDisconnect",
                                  "ExitJoinsLateCloses",
                                  "DisconnectInASecondLetGosStatusCallback",
                                  "DestroyInASecondLetGosStatusCallback",
                                  "ConnectInASecondLetGosStatusCallback",
                                  "InOtherLinksCallbackAfterAnInterruptedDisconnect",
                                  "InOtherLinksCallbackAfterACancelledConnect",
                                  "InOtherLinksCallbackWhileTheOldCallbackAsksIt",
                                  "InterruptedCloseKeepsItsLimit",
                                  "CancelEndsEveryConnect",
                                  "ShutDownEndsEveryConnect",
                                  "ConnectAfterACancel",
                                  "FirstOfTwoDisconnects",
                                  "ConnectAfterTheFirstOfTwoDisconnects"};

bool afterAnInterruptedDisconnect(Timing timing)
{
    return timing == Timing::CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT
           || timing == Timing::DISCONNECT_AFTER_AN_INTERRUPTED_DISCONNECT
           || timing == Timing::DESTROY_AFTER_AN_INTERRUPTED_DISCONNECT;
}

bool inASecondLetGosStatusCallback(Timing timing)
{
    return timing == Timing::DISCONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK
           || timing == Timing::DESTROY_IN_A_SECOND_LET_GOS_STATUS_CALLBACK
           || timing == Timing::CONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK;
}

// The cells whose connects replace a session whose connection the
// workstation dropped.
bool replacesAGoneConnection(Timing timing)
{
    return timing == Timing::CANCEL_DURING_CONNECTS_WAIT || timing == Timing::CANCEL_ENDS_EVERY_CONNECT
           || timing == Timing::SHUT_DOWN_ENDS_EVERY_CONNECT || timing == Timing::CONNECT_AFTER_A_CANCEL;
}

bool afterTheFirstOfTwoDisconnects(Timing timing)
{
    return timing == Timing::FIRST_OF_TWO_DISCONNECTS || timing == Timing::CONNECT_AFTER_THE_FIRST_OF_TWO_DISCONNECTS;
}

bool inOtherLinksCallbackAfterAnEndedWait(Timing timing)
{
    return timing == Timing::OTHER_CALLBACK_AFTER_AN_INTERRUPTED_DISCONNECT
           || timing == Timing::OTHER_CALLBACK_AFTER_A_CANCELLED_CONNECT
           || timing == Timing::OTHER_CALLBACK_WHILE_THE_OLD_CALLBACK_ASKS_IT;
}

// The cells whose let-gos meet a close that waits for the workstation's
// answer to its close frame, or behind a write that it never reads.
bool meetsAHungClose(Timing timing)
{
    return timing == Timing::EXIT_JOINS_LATE_CLOSES || afterAnInterruptedDisconnect(timing)
           || inASecondLetGosStatusCallback(timing) || inOtherLinksCallbackAfterAnEndedWait(timing)
           || timing == Timing::INTERRUPTED_CLOSE_KEEPS_ITS_LIMIT || afterTheFirstOfTwoDisconnects(timing);
}

struct TimingCell {
    Timing timing;
    Station station;
};

const char* notATimingCell(const TimingCell& cell)
{
    if (replacesAGoneConnection(cell.timing) && cell.station != Station::GONE) {
        return "connect replaces a session that is no longer connected";
    }
    if (!replacesAGoneConnection(cell.timing) && cell.station == Station::GONE) {
        return "the other cells let go of a connection that is there";
    }
    if (meetsAHungClose(cell.timing) && cell.station != Station::NEVER_ANSWERS_CLOSE) {
        return "these let go while a close still waits for a workstation that reads nothing";
    }
    return nullptr;
}

std::vector<TimingCell> timingCells()
{
    std::vector<TimingCell> all;
    for (const Timing timing : kTimings) {
        for (const Station station : kStations) {
            if (notATimingCell({timing, station}) == nullptr) {
                all.push_back({timing, station});
            }
        }
    }
    return all;
}

std::string timingCellName(const TimingCell& cell)
{
    return std::string(kTimingNames[static_cast<int>(cell.timing)]) + "_"
           + kStationNames[static_cast<int>(cell.station)];
}

void PrintTo(const TimingCell& cell, std::ostream* out)
{
    *out << timingCellName(cell);
}

using Clock = std::chrono::steady_clock;

// A callback of the link held until the test releases it, by its bound at
// the latest.
struct HeldCallback {
    std::promise<void> enteredPromise;
    std::shared_future<void> entered = enteredPromise.get_future().share();
    std::promise<void> releasePromise;
    std::shared_future<void> released = releasePromise.get_future().share();
    std::atomic<bool> first{true};
    std::atomic<int> running{0};
    std::atomic<bool> releasedByItsBound{false};
    std::once_flag releasing;

    // Holds the first call only.
    void hold()
    {
        if (!first.exchange(false)) {
            return;
        }
        ++running;
        enteredPromise.set_value();
        releasedByItsBound = released.wait_for(kBound) != std::future_status::ready;
        --running;
    }
    void release()
    {
        std::call_once(releasing, [this] { releasePromise.set_value(); });
    }
};

// The workstation of a plain link.
FakeWorkstationOptions plainStation(Station station)
{
    return stationOptions({Way::DISCONNECT, Runs::NOTHING, station, false, Caller::MAIN});
}

// A link to the workstation, connected, whose first message's callback is
// held.
std::unique_ptr<MarlekLink> linkWithAHeldCallback(FakeWorkstation& workstation, HeldCallback& held)
{
    auto link = linkTo(workstation, false);
    EXPECT_EQ(link->connect(), ErrorObject());
    link->setEventHandler(messageHandler([&held](const auto&) { held.hold(); }));
    workstation.sendText(kServerMessage);
    EXPECT_EQ(held.entered.wait_for(kBound), std::future_status::ready) << "the callback never ran";
    return link;
}

// Ends the waits of the InterruptibleWaits scopes made with its token once
// its bound has passed: a let-go that would wait for good comes back, and
// its cell fails with what it saw instead of holding the program.
class Watchdog {
public:
    explicit Watchdog(Clock::duration bound)
        : thread([this, bound](std::stop_token done) {
              std::mutex mutex;
              std::condition_variable_any never;
              std::unique_lock lock(mutex);
              static_cast<void>(never.wait_for(lock, done, bound, [] { return false; }));
              if (!done.stop_requested()) {
                  ending.request_stop();
              }
          })
    {
    }

    std::stop_token token() const { return ending.get_token(); }
    // Whether it has ended the waits.
    bool ended() const { return ending.stop_requested(); }

private:
    std::stop_source ending;
    std::jthread thread;
};

// Whether the statuses hold DISCONNECTED.
bool endHeard(const std::vector<Status>& statuses)
{
    return std::ranges::find(statuses, Status::DISCONNECTED) != statuses.end();
}

class LetGoTimingTable : public ::testing::TestWithParam<TimingCell> {
protected:
    void outlastingCallback();
    void interruptedPastTheLimit();
    void cancelDuringConnectsWait();
    void twoAtOnce();
    void afterAnInterruptedDisconnect();
    void exitJoinsLateCloses();
    void exitJoinsLateClosesChild();
    void letGoInASecondLetGosStatusCallback();
    void inOtherLinksCallbackAfterAnEndedWait();
    void interruptedCloseKeepsItsLimit();
    void connectsWaitingAtACancel();
    void firstOfTwoDisconnects();
};

// The limit counts from the callback's return: an answering workstation
// completes the closing handshake, a hung one is awaited the whole limit
// after the callback.
void LetGoTimingTable::outlastingCallback()
{
    FakeWorkstation workstation(plainStation(GetParam().station));
    auto link = linkTo(workstation, false);
    ASSERT_EQ(link->connect(), ErrorObject());
    std::promise<void> entered;
    std::atomic<bool> first{true};
    Clock::time_point callbackReturned;
    link->setEventHandler(messageHandler([&](const auto&) {
        if (!first.exchange(false)) {
            return;
        }
        entered.set_value();
        ASSERT_TRUE(letGoWaitsOrReturned({}, kBound));
        std::this_thread::sleep_for(kPastTheLimit);
        callbackReturned = Clock::now();
    }));
    workstation.sendText(kServerMessage);
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
    link->disconnect();
    const auto afterTheCallback = Clock::now() - callbackReturned;
    if (GetParam().station == Station::ANSWERS) {
        EXPECT_TRUE(workstation.waitUntil(
            [](const auto& connections) {
                return !connections.empty() && connections.front().ended && connections.front().closeCode == 1000;
            },
            kBound))
            << "no closing handshake after a callback that outlasted the limit";
    } else {
        // Beyond the slack of any clock: the answer was awaited for a time
        // near the whole limit, not for what was left of it at the
        // callback's return.
        EXPECT_GE(afterTheCallback, std::chrono::milliseconds(kLimit) * 8 / 10)
            << "the answer was not awaited the limit after the callback";
    }
}

// Past the limit, the main thread still waits for a callback that runs:
// an interrupt ends that wait too.
void LetGoTimingTable::interruptedPastTheLimit()
{
    FakeWorkstation workstation(plainStation(GetParam().station));
    HeldCallback held;
    auto link = linkWithAHeldCallback(workstation, held);
    std::stop_source interrupt;
    std::thread interrupter([&interrupt] {
        static_cast<void>(letGoWaitsOrReturned({}, kBound));
        std::this_thread::sleep_for(kPastTheLimit);
        interrupt.request_stop();
    });
    {
        const InterruptibleWaits waits(interrupt.get_token());
        link->disconnect();
    }
    const bool callbackRan = held.running > 0;
    held.release();
    interrupter.join();
    EXPECT_TRUE(callbackRan) << "the interrupt did not end the disconnect's wait for the running callback";
    EXPECT_FALSE(held.releasedByItsBound) << "the interrupt did not end the disconnect's wait";
    link.reset();
}

// A cancellation ends a connect that waits for the replaced session's
// status callback.
void LetGoTimingTable::cancelDuringConnectsWait()
{
    FakeWorkstation workstation;
    auto link = linkTo(workstation, false);
    HeldCallback held;
    link->setConnectionStatusCallback([&](Status status) {
        if (status == Status::DISCONNECTED) {
            held.hold();
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    workstation.dropConnection();
    ASSERT_EQ(held.entered.wait_for(kBound), std::future_status::ready);
    ASSERT_TRUE(seesItGone(*link));
    std::thread canceller([&link] {
        if (letGoWaitsOrReturned({}, kBound)) {
            link->cancelPendingOperations();
        }
    });
    const ErrorObject result = link->connect();
    const bool callbackRan = held.running > 0;
    held.release();
    canceller.join();
    EXPECT_EQ(result.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY) << formatted(result);
    EXPECT_TRUE(callbackRan) << "the cancellation did not end connect's wait for the running callback";
    link.reset();
}

// A disconnect on a second thread while a first one waits for a running
// callback waits for it too.
void LetGoTimingTable::twoAtOnce()
{
    FakeWorkstation workstation(plainStation(GetParam().station));
    HeldCallback held;
    auto link = linkWithAHeldCallback(workstation, held);
    std::thread firstLetGo([&link] { link->disconnect(); });
    ASSERT_TRUE(letGoWaitsOrReturned({}, kBound));
    std::stop_source secondReturned;
    // Free once the second waits as well, or once it has returned.
    std::thread releaser([&held, returned = secondReturned.get_token()] {
        static_cast<void>(test_seams::WaitForGraphWatch::until([] { return test_seams::closesAwaited() >= 2; },
                                                               kBound, returned));
        held.release();
    });
    link->disconnect();
    const int runningAtReturn = held.running;
    secondReturned.request_stop();
    releaser.join();
    firstLetGo.join();
    EXPECT_EQ(runningAtReturn, 0) << "the second disconnect returned while a callback of the link ran";
    EXPECT_FALSE(held.releasedByItsBound);
}

// Once Ctrl-C has ended a disconnect's wait for a workstation that never
// answers the close frame, a later let-go waits for the old session's
// callbacks, not for its closing handshake, which goes on by itself; the
// status callback hears the old connection's end before a new CONNECTED.
void LetGoTimingTable::afterAnInterruptedDisconnect()
{
    // Beyond the cell's bound: only a wait for the handshake lasts it.
    const TimingOverride longLimit(LinkLlSessionTiming{}.heartbeatWait, kBound * 3);
    FakeWorkstation hung(plainStation(Station::NEVER_ANSWERS_CLOSE));
    FakeWorkstation answering;
    auto link = linkTo(hung, false);
    const auto seen = std::make_shared<Seen>();
    link->setConnectionStatusCallback([seen](Status status) {
        const std::lock_guard held(seen->lock);
        seen->statuses.push_back(status);
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    disconnectInterruptedOnceItWaits(*link, kBound);
    const Timing timing = GetParam().timing;
    auto later = std::async(std::launch::async, [&] {
        if (timing == Timing::CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT) {
            link->setDestinationHost("127.0.0.1", answering.port());
            EXPECT_EQ(link->connect(), ErrorObject());
            link->disconnect();
        } else if (timing == Timing::DISCONNECT_AFTER_AN_INTERRUPTED_DISCONNECT) {
            link->disconnect();
        }
        link.reset();
    });
    ASSERT_EQ(later.wait_for(kBound), std::future_status::ready)
        << "the let-go waited for the closing handshake of the session whose disconnect was interrupted";
    const auto heard = seen->heard();
    EXPECT_TRUE(alternates(heard) && heard.size() % 2 == 0) << "the status callback heard " << told(heard);
    EXPECT_GE(heard.size(), timing == Timing::CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT ? 4U : 2U)
        << "the status callback heard " << told(heard);
}

// A second disconnect, made while a first waits for the close, hears the
// end itself: it runs the status callback on its own thread, which is none
// of the link's. A let-go in that callback is one in the link's own
// callback all the same: it returns at once instead of waiting for the end
// it is being told of. The second disconnect returns once the callback has
// returned, the first once the close has ended, and the end is heard once;
// a connect made there gives the link a new connection, heard after the old
// one's end.
void LetGoTimingTable::letGoInASecondLetGosStatusCallback()
{
    const Timing timing = GetParam().timing;
    // The second disconnect hears the end as soon as the held callback has
    // returned; the worker would report it only once this limit is over.
    const TimingOverride handshake(LinkLlSessionTiming{}.heartbeatWait, kHandshake);
    FakeWorkstation hung(plainStation(Station::NEVER_ANSWERS_CLOSE));
    FakeWorkstation answering;
    Inbox<Status> statuses;
    const Watchdog watchdog(kBound);
    // Whether the let-go in the status callback returned before the
    // watchdog ended its waits.
    Inbox<bool> nestedReturned;
    HeldCallback held;
    auto link = linkTo(hung, false);
    MarlekLink* const raw = link.get();
    std::atomic<bool> firstEnd{true};
    link->setConnectionStatusCallback([&](Status status) {
        statuses.push(status);
        if (status != Status::DISCONNECTED || !firstEnd.exchange(false)) {
            return;
        }
        if (timing == Timing::DISCONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK) {
            raw->disconnect();
        } else if (timing == Timing::DESTROY_IN_A_SECOND_LET_GOS_STATUS_CALLBACK) {
            link.reset();
        } else {
            raw->setDestinationHost("127.0.0.1", answering.port());
            EXPECT_EQ(raw->connect(), ErrorObject()) << "the connect in the status callback failed";
        }
        nestedReturned.push(!watchdog.ended());
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_TRUE(statuses.waitForCount(1, kBound)) << "the status callback never heard CONNECTED";
    link->setEventHandler(messageHandler([&held](const auto&) { held.hold(); }));
    hung.sendText(kServerMessage);
    ASSERT_EQ(held.entered.wait_for(kBound), std::future_status::ready) << "the callback never ran";

    struct Returned {
        Clock::time_point at;
        int callbacksRunning;
        std::vector<Status> heard;
    };
    const auto disconnectOnAThreadOfItsOwn = [&] {
        return std::async(std::launch::async, [&] {
            {
                const InterruptibleWaits waits(watchdog.token());
                raw->disconnect();
            }
            return Returned{Clock::now(), held.running, statuses.snapshot()};
        });
    };
    auto first = disconnectOnAThreadOfItsOwn();
    ASSERT_TRUE(letGoWaitsOrReturned({}, kBound)) << "the first disconnect never waited for the running callback";
    Clock::time_point releasedAt;
    std::jthread releaser([&](std::stop_token secondReturned) {
        static_cast<void>(test_seams::WaitForGraphWatch::until([] { return test_seams::closesAwaited() >= 2; },
                                                               kBound, secondReturned));
        releasedAt = Clock::now();
        held.release();
    });
    const Returned second = disconnectOnAThreadOfItsOwn().get();
    releaser.request_stop();
    releaser.join();
    const Returned firstReturned = first.get();

    ASSERT_TRUE(nestedReturned.waitForCount(1, kBound))
        << "the status callback never let go of the link; it heard " << told(statuses.snapshot());
    EXPECT_TRUE(nestedReturned.snapshot().front())
        << "the let-go in the status callback that the second disconnect ran waited for the end it was being "
           "told of, until the watchdog ended its wait after "
        << kBound.count() << " s";
    EXPECT_EQ(second.callbacksRunning, 0) << "the second disconnect returned while a callback of the link ran";
    EXPECT_TRUE(endHeard(second.heard)) << "the second disconnect returned before the end was heard: "
                                        << told(second.heard);
    EXPECT_TRUE(endHeard(firstReturned.heard)) << "the first disconnect returned before the end was heard: "
                                               << told(firstReturned.heard);
    // The close gives the answer the limit from the callback's return, then
    // cuts the connection within the margin.
    EXPECT_LT(firstReturned.at - releasedAt, kHandshake + LinkLlSessionTiming{}.disconnectMargin + kPastTheLimit)
        << "the first disconnect did not return once the close had ended";
    if (timing == Timing::CONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK) {
        EXPECT_TRUE(statuses.waitForCount(3, kBound))
            << "the connection made in the status callback was never heard: " << told(statuses.snapshot());
        EXPECT_EQ(link->getConnectionStatus(), Status::CONNECTED)
            << "the link lost the connection made in its status callback";
        link.reset();
        const auto heard = statuses.snapshot();
        EXPECT_TRUE(alternates(heard) && heard.size() == 4U) << "the status callback heard " << told(heard);
    } else {
        link.reset();
        const auto heard = statuses.snapshot();
        EXPECT_EQ(heard, (std::vector{Status::CONNECTED, Status::DISCONNECTED}))
            << "the status callback heard " << told(heard);
    }
}

// A let-go made in another link's callback after a wait of the link was
// ended (an interrupted disconnect, a cancelled connect) waits for the
// callbacks of the session that the ended wait left closing, and for its
// end to be heard, but not for its closing handshake, which goes on by
// itself. The ring rule holds there too: when the callback that the ended
// wait left running asks the other link, whose callback is letting go of
// the link, neither waits for good, and the question is answered.
void LetGoTimingTable::inOtherLinksCallbackAfterAnEndedWait()
{
    const Timing timing = GetParam().timing;
    const bool cancelledConnect = timing == Timing::OTHER_CALLBACK_AFTER_A_CANCELLED_CONNECT;
    const bool asks = timing == Timing::OTHER_CALLBACK_WHILE_THE_OLD_CALLBACK_ASKS_IT;
    // Beyond the watchdog's bound: only a wait for the handshake lasts it.
    const TimingOverride longLimit(LinkLlSessionTiming{}.heartbeatWait, kBound * 3);
    FakeWorkstation hung(plainStation(Station::NEVER_ANSWERS_CLOSE));
    FakeWorkstation otherStation;
    Inbox<Status> statuses;
    Inbox<std::string> answers;
    HeldCallback held;
    auto other = linkTo(otherStation, false);
    ASSERT_EQ(other->connect(), ErrorObject());
    // Beyond the watchdog's bound too: a question that waits for good is not
    // ended by its time-out first.
    other->setRequestTimeout(kBound * 2);
    auto link = linkTo(hung, false);
    link->setConnectionStatusCallback([&](Status status) {
        statuses.push(status);
        if (cancelledConnect && status == Status::DISCONNECTED) {
            held.hold();
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_TRUE(statuses.waitForCount(1, kBound)) << "the status callback never heard CONNECTED";
    if (asks) {
        // Held until the other link's callback lets go of this link, then
        // asks the other link.
        link->setEventHandler(messageHandler([&](const auto&) {
            if (held.first) {
                held.hold();
                const auto status = other->getWorkstationStatus();
                answers.push(status ? std::string("answered") : formatted(status.error()));
            }
        }));
        hung.sendText(kServerMessage);
        ASSERT_EQ(held.entered.wait_for(kBound), std::future_status::ready) << "the callback never ran";
    }
    disconnectInterruptedOnceItWaits(*link, kBound);
    if (cancelledConnect) {
        // A second disconnect hears the end, and the status callback is held
        // there while a connect waits for it, until a cancel ends the wait.
        auto hearing = std::async(std::launch::async, [&link] { link->disconnect(); });
        ASSERT_EQ(held.entered.wait_for(kBound), std::future_status::ready) << "no let-go heard the end";
        std::jthread canceller([&link](std::stop_token connectReturned) {
            if (test_seams::WaitForGraphWatch::until([] { return test_seams::closesAwaited() >= 2; }, kBound,
                                                     connectReturned)) {
                link->cancelPendingOperations();
            }
        });
        const ErrorObject cancelled = link->connect();
        canceller.request_stop();
        canceller.join();
        held.release();
        hearing.get();
        ASSERT_EQ(cancelled.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY) << formatted(cancelled);
    }

    struct LetGoSeen {
        bool returnedByItself;
        std::vector<Status> heard;
    };
    Inbox<LetGoSeen> letGos;
    std::stop_source letGoReturned;
    std::atomic<bool> firstMessage{true};
    other->setEventHandler(messageHandler([&](const auto&) {
        if (!firstMessage.exchange(false)) {
            return;
        }
        const Watchdog watchdog(kBound);
        {
            const InterruptibleWaits waits(watchdog.token());
            link->disconnect();
        }
        letGoReturned.request_stop();
        letGos.push({!watchdog.ended(), statuses.snapshot()});
    }));
    // The callback left running asks once the let-go waits for it, or has
    // returned.
    std::jthread asker;
    if (asks) {
        asker = std::jthread([&held, returned = letGoReturned.get_token()] {
            static_cast<void>(letGoWaitsOrReturned(returned, kBound));
            held.release();
        });
    }
    otherStation.sendText(kServerMessage);
    ASSERT_TRUE(letGos.waitForCount(1, kBound * 2)) << "the let-go in the other link's callback never returned";
    const LetGoSeen seen = letGos.snapshot().front();
    if (asks) {
        EXPECT_TRUE(seen.returnedByItself)
            << "the let-go in the other link's callback and the callback it waited for, which asked that link, "
               "waited for each other until the watchdog ended the let-go's wait after "
            << kBound.count() << " s";
        ASSERT_TRUE(answers.waitForCount(1, kBound * 2)) << "the callback left running never got its answer";
        EXPECT_EQ(answers.snapshot().front(), "answered")
            << "the other link did not answer the callback left running";
    } else {
        EXPECT_TRUE(seen.returnedByItself)
            << "the let-go in the other link's callback waited for the closing handshake of the session whose "
               "wait was ended, until the watchdog ended its wait after "
            << kBound.count() << " s";
        EXPECT_TRUE(endHeard(seen.heard))
            << "the let-go in the other link's callback returned before the end was heard: " << told(seen.heard);
    }
    asker = {};
    other.reset();
    link.reset();
    const auto heard = statuses.snapshot();
    EXPECT_EQ(heard, (std::vector{Status::CONNECTED, Status::DISCONNECTED}))
        << "the status callback heard " << told(heard);
}

// A close whose wait was interrupted goes on on a thread of its own, which
// waits for the worker anew: for what is left of the limit that the worker
// took up with the close, not for a limit of its own. A workstation that
// reads nothing holds a large request's write, and with it the worker,
// until the close gives up and cuts the connection: the end is heard then.
void LetGoTimingTable::interruptedCloseKeepsItsLimit()
{
    // Several seconds, so that a limit counted anew stands out from the
    // slack of a loaded machine.
    constexpr auto kSlowLimit = 6s;
    const TimingOverride slow(LinkLlSessionTiming{}.heartbeatWait, kSlowLimit);
    // What the session gives the close from the moment the worker takes it up.
    const auto limit = kSlowLimit + LinkLlSessionTiming{}.disconnectMargin / 2;
    FakeWorkstation stalled(plainStation(Station::NEVER_ANSWERS_CLOSE));
    Inbox<Clock::time_point> ends;
    auto link = linkTo(stalled, false);
    link->setConnectionStatusCallback([&ends](Status status) {
        if (status == Status::DISCONNECTED) {
            ends.push(Clock::now());
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    link->setRequestTimeout(kRequestTimeout);
    // Far more than the connection's buffers hold. A request that timed out
    // is still written: queued before the close, it stays in the queue.
    static_cast<void>(link->createResource(ResourceTypeEnum::WAVE, std::string(std::size_t{16} << 20U, 'w')));
    std::stop_source interrupt;
    std::jthread interrupter([&interrupt, limit](std::stop_token returned) {
        static_cast<void>(letGoWaitsOrReturned(returned, kBound));
        // Two thirds into the limit: the close that goes on from here has a
        // third of it left.
        std::this_thread::sleep_for(limit * 2 / 3);
        interrupt.request_stop();
    });
    const auto letGo = Clock::now();
    {
        const InterruptibleWaits waits(interrupt.get_token());
        link->disconnect();
    }
    ASSERT_TRUE(ends.waitForCount(1, kBound)) << "the end of the connection was never heard";
    const auto heardAfter = std::chrono::duration_cast<std::chrono::milliseconds>(ends.snapshot().front() - letGo);
    EXPECT_LT(heardAfter, limit * 3 / 2)
        << "the close that went on after the interrupt waited a limit of its own: the end was heard "
        << heardAfter.count() << " ms after the let-go, with a limit of " << limit.count() << " ms";
}

// A cancel or a shut-down ends every connect under way, whichever thread
// began it: two connects wait for the status callback that hears of the
// dropped connection, held until both have returned, and neither connects
// afterwards. A connect begun after a cancel is not ended by it: it waits
// for that callback, then connects.
void LetGoTimingTable::connectsWaitingAtACancel()
{
    const Timing timing = GetParam().timing;
    const bool shutDown = timing == Timing::SHUT_DOWN_ENDS_EVERY_CONNECT;
    const bool connectAfter = timing == Timing::CONNECT_AFTER_A_CANCEL;
    const char* const ending = shutDown ? "shut-down" : "cancel";
    FakeWorkstation workstation;
    Inbox<Status> statuses;
    HeldCallback held;
    auto link = linkTo(workstation, false);
    link->setConnectionStatusCallback([&](Status status) {
        statuses.push(status);
        if (status == Status::DISCONNECTED) {
            held.hold();
        }
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    workstation.dropConnection();
    ASSERT_EQ(held.entered.wait_for(kBound), std::future_status::ready) << "the dropped connection went unheard";
    ASSERT_TRUE(seesItGone(*link)) << "the link never saw its workstation go";

    struct Returned {
        ErrorObject result;
        // Whether the held status callback still ran as the connect returned.
        bool whileHeld;
    };
    const auto connectOnAThreadOfItsOwn = [&] {
        return std::async(std::launch::async, [&] {
            ErrorObject result = link->connect();
            return Returned{std::move(result), held.running > 0};
        });
    };
    const auto waitingConnects = [](unsigned count) {
        return test_seams::WaitForGraphWatch::until([count] { return test_seams::closesAwaited() >= count; },
                                                    kBound);
    };
    std::vector<std::future<Returned>> ended;
    ended.push_back(connectOnAThreadOfItsOwn());
    if (!connectAfter) {
        ended.push_back(connectOnAThreadOfItsOwn());
    }
    ASSERT_TRUE(waitingConnects(static_cast<unsigned>(ended.size())))
        << "the connects never waited for the held status callback";
    if (shutDown) {
        link->shutDown();
    } else {
        link->cancelPendingOperations();
    }
    for (auto& connect : ended) {
        EXPECT_EQ(connect.wait_for(kBound), std::future_status::ready)
            << "a connect went on waiting for the held status callback after the " << ending;
    }
    std::future<Returned> later;
    if (connectAfter) {
        later = connectOnAThreadOfItsOwn();
        EXPECT_TRUE(waitingConnects(1)) << "the connect begun after the cancel never waited for the held callback";
    }
    held.release();
    for (auto& connect : ended) {
        const Returned returned = connect.get();
        EXPECT_EQ(returned.result.getErrorCodeEnum(), ErrorCodeEnum::STOPPED_MANUALLY)
            << "a connect under way at the " << ending << " returned " << formatted(returned.result);
        EXPECT_TRUE(returned.whileHeld) << "a connect under way at the " << ending
                                        << " returned only once the status callback had returned";
    }
    EXPECT_FALSE(held.releasedByItsBound) << "the held status callback was never released";
    std::vector expected{Status::CONNECTED, Status::DISCONNECTED};
    if (connectAfter) {
        const Returned returned = later.get();
        EXPECT_EQ(returned.result, ErrorObject())
            << "the cancel ended a connect begun after it: " << formatted(returned.result);
        EXPECT_TRUE(statuses.waitForCount(3, kBound))
            << "the connection made after the cancel went unheard: " << told(statuses.snapshot());
        EXPECT_TRUE(link->isConnected()) << "the connect begun after the cancel left the link unconnected";
        expected = {Status::CONNECTED, Status::DISCONNECTED, Status::CONNECTED, Status::DISCONNECTED};
    } else {
        EXPECT_FALSE(link->isConnected()) << "a connect ended by the " << ending << " connected afterwards";
    }
    link.reset();
    const auto heard = statuses.snapshot();
    EXPECT_EQ(heard, expected) << "the status callback heard " << told(heard);
}

// A close has ended once its end has been heard and the status callback has
// returned, on whichever thread that ran. Two disconnects wait for a running
// event handler; once it has returned, the second tells of the end on its
// own thread while the close still waits for a workstation that reads
// nothing, and the status callback is held there. Neither disconnect
// returns before that callback has; nor does a connect made right after the
// first build its session before then: its CONNECTED never runs beside the
// old DISCONNECTED. The callback is let go of once the fault has shown, or
// a while after the close has given up on the workstation: what fails the
// cell is the order of what happened, whatever the timing.
void LetGoTimingTable::firstOfTwoDisconnects()
{
    const bool connects = GetParam().timing == Timing::CONNECT_AFTER_THE_FIRST_OF_TWO_DISCONNECTS;
    FakeWorkstation hung(plainStation(Station::NEVER_ANSWERS_CLOSE));
    FakeWorkstation answering;
    // What happened, in order.
    Inbox<std::string> order;
    HeldCallback handler;
    HeldCallback end;
    std::atomic<int> statusRunning{0};
    std::atomic<int> besideItself{0};
    auto link = linkTo(hung, false);
    link->setConnectionStatusCallback([&](Status status) {
        if (++statusRunning > 1) {
            ++besideItself;
        }
        if (status == Status::CONNECTED) {
            order.push("CONNECTED");
        } else if (status == Status::DISCONNECTED) {
            end.hold();
            order.push("DISCONNECTED returned");
        }
        --statusRunning;
    });
    ASSERT_EQ(link->connect(), ErrorObject());
    ASSERT_TRUE(order.waitForCount(1, kBound)) << "the status callback never heard CONNECTED";
    link->setDestinationHost("127.0.0.1", answering.port());
    link->setEventHandler(messageHandler([&handler](const auto&) { handler.hold(); }));
    hung.sendText(kServerMessage);
    ASSERT_EQ(handler.entered.wait_for(kBound), std::future_status::ready) << "the event handler never ran";

    auto first = std::async(std::launch::async, [&] {
        link->disconnect();
        order.push("first disconnect returned");
        if (!connects) {
            return ErrorObject();
        }
        ErrorObject result = link->connect();
        order.push("connect returned");
        return result;
    });
    ASSERT_TRUE(letGoWaitsOrReturned({}, kBound)) << "the first disconnect never waited for the running handler";
    auto second = std::async(std::launch::async, [&] {
        link->disconnect();
        order.push("second disconnect returned");
    });
    EXPECT_TRUE(test_seams::WaitForGraphWatch::until([] { return test_seams::closesAwaited() >= 2; }, kBound))
        << "the second disconnect never waited for the running handler";
    handler.release();
    EXPECT_EQ(end.entered.wait_for(kBound), std::future_status::ready) << "the end was never heard";
    // Beyond the close's limit and margin, by which a close that did not
    // wait for the end being heard has returned.
    const std::string fault = connects ? "CONNECTED" : "first disconnect returned";
    static_cast<void>(order.waitFor(
        [&fault, connects](const std::vector<std::string>& seen) {
            return std::ranges::count(seen, fault) >= (connects ? 2 : 1);
        },
        kLimit + LinkLlSessionTiming{}.disconnectMargin + kPastTheLimit));
    end.release();
    EXPECT_EQ(first.wait_for(kBound), std::future_status::ready) << "the first disconnect never returned";
    EXPECT_EQ(second.wait_for(kBound), std::future_status::ready) << "the second disconnect never returned";
    const ErrorObject connected = first.get();
    second.get();
    if (connects) {
        EXPECT_EQ(connected, ErrorObject()) << "the connect after the first disconnect failed: " << formatted(connected);
        EXPECT_TRUE(order.waitFor(
            [](const std::vector<std::string>& seen) { return std::ranges::count(seen, "CONNECTED") >= 2; }, kBound))
            << "the new connection's CONNECTED was never heard";
    }
    link.reset();

    const auto seen = order.snapshot();
    // Where the nth event of that name is; past the end when there is none.
    const auto at = [&seen](std::string_view event, int nth = 1) {
        int met = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == event && ++met == nth) {
                return i;
            }
        }
        return seen.size();
    };
    std::string happened;
    for (const auto& event : seen) {
        happened += "\n  " + event;
    }
    const auto heardTheEnd = at("DISCONNECTED returned");
    EXPECT_LT(heardTheEnd, at("first disconnect returned"))
        << "the first disconnect returned before the status callback, called on the second's thread, had heard "
           "the end:"
        << happened;
    EXPECT_LT(heardTheEnd, at("second disconnect returned"))
        << "the second disconnect returned before the status callback had heard the end:" << happened;
    if (connects) {
        EXPECT_LT(heardTheEnd, at("CONNECTED", 2))
            << "the new connection's CONNECTED began before the old connection's DISCONNECTED had returned:"
            << happened;
    }
    EXPECT_EQ(besideItself, 0) << "the status callback ran beside itself:" << happened;
    EXPECT_FALSE(handler.releasedByItsBound) << "the held event handler was never released";
    EXPECT_FALSE(end.releasedByItsBound) << "the held status callback was never released";
}

// The child: link A's own callback lets go of it, and A's close waits for
// a workstation that never answers as the process exits. The exit cuts A's
// close short; A's status callback then lets link B's held callback let go
// of B, whose close, on a thread of its own, waits for that callback, and
// returns once that close has begun. The exit joins it too: the callback's
// last line comes before the process ends.
void LetGoTimingTable::exitJoinsLateClosesChild()
{
    const char* const hungPort = std::getenv("MARLEK_LET_GO_TABLE_PORT");
    const char* const answeringPort = std::getenv("MARLEK_LET_GO_TABLE_OTHER_PORT");
    ASSERT_NE(hungPort, nullptr);
    ASSERT_NE(answeringPort, nullptr);
    // Never destroyed: their destructors, let-gos too, would wait for the
    // closes that the exit is to end. Held by statics, so that they stay
    // reachable to the end and a leak check at the exit does not take them
    // for lost; the callbacks use them without capturing them.
    static auto* const a = new MarlekLink("127.0.0.1", hungPort);
    static auto* const b = new MarlekLink("127.0.0.1", answeringPort);
    ASSERT_EQ(a->connect(), ErrorObject());
    ASSERT_EQ(b->connect(), ErrorObject());
    static auto* const aEnded = new std::promise<void>();
    const std::shared_future<void> aEndHeard = aEnded->get_future().share();
    a->setConnectionStatusCallback([](Status status) {
        if (status != Status::DISCONNECTED) {
            return;
        }
        aEnded->set_value();
        // Returns once B's close has its thread, so that it begins while the
        // exit still joins A's. Nothing tells of that: looked at slice by
        // slice.
        const auto deadline = Clock::now() + kBound;
        while (test_seams::closesUnderWay() < 2 && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    });
    static auto* const letGo = new Inbox<int>();
    a->setEventHandler(messageHandler([](const auto&) {
        if (letGo->size() == 0) {
            a->disconnect();
            letGo->push(1);
            std::cout << "a let go" << std::endl;
        }
    }));
    b->setEventHandler(messageHandler([aEndHeard](const auto&) {
        if (letGo->size() != 1) {
            return;
        }
        letGo->push(2);
        std::cout << "b holds" << std::endl;
        if (aEndHeard.wait_for(kBound) != std::future_status::ready) {
            std::cout << "a's end unheard" << std::endl;
            return;
        }
        b->disconnect();
        // Long beside an exit that does not wait: an unjoined close would
        // let the process end before this line.
        std::this_thread::sleep_for(500ms);
        std::cout << "b returned" << std::endl;
    }));
    std::cout << "connected" << std::endl;
    ASSERT_TRUE(letGo->waitForCount(2, kBound));
    std::exit(0);
}

void LetGoTimingTable::exitJoinsLateCloses()
{
    FakeWorkstation hung(plainStation(Station::NEVER_ANSWERS_CLOSE));
    FakeWorkstation answering;
    setenv("MARLEK_LET_GO_TABLE_PORT", hung.port().c_str(), 1);
    setenv("MARLEK_LET_GO_TABLE_OTHER_PORT", answering.port().c_str(), 1);
    SelfChild child("late closes");
    ASSERT_TRUE(readUpTo(child, "connected")) << "the child did not connect";
    hung.sendText(kServerMessage);
    ASSERT_TRUE(readUpTo(child, "a let go")) << "link A's callback never let go of it";
    answering.sendText(kServerMessage);
    std::vector<std::string> lines;
    std::optional<std::string> line;
    while ((line = child.nextLine(kBound))) {
        lines.push_back(*line);
    }
    const auto code = child.waitForEnd(kBound);
    ASSERT_TRUE(code) << "the exit still waits after " << kBound.count() << " s";
    EXPECT_EQ(*code, 0);
    EXPECT_NE(std::ranges::find(lines, "b holds"), lines.end()) << "link B's callback never ran";
    EXPECT_NE(std::ranges::find(lines, "b returned"), lines.end())
        << "the process ended before the close that began during the exit had ended";
}

TEST_P(LetGoTimingTable, CountsFromTheCallbackAndEndsOnRequest)
{
    if (GetParam().timing == Timing::EXIT_JOINS_LATE_CLOSES) {
        if (SelfChild::childPart() == "late closes") {
            exitJoinsLateClosesChild();
        } else {
            exitJoinsLateCloses();
        }
        return;
    }
    const TimingOverride timing(LinkLlSessionTiming{}.heartbeatWait, kLimit);
    switch (GetParam().timing) {
    case Timing::OUTLASTING_CALLBACK:
        outlastingCallback();
        break;
    case Timing::INTERRUPTED_PAST_THE_LIMIT:
        interruptedPastTheLimit();
        break;
    case Timing::CANCEL_DURING_CONNECTS_WAIT:
        cancelDuringConnectsWait();
        break;
    case Timing::TWO_AT_ONCE:
        twoAtOnce();
        break;
    case Timing::CONNECT_AFTER_AN_INTERRUPTED_DISCONNECT:
    case Timing::DISCONNECT_AFTER_AN_INTERRUPTED_DISCONNECT:
    case Timing::DESTROY_AFTER_AN_INTERRUPTED_DISCONNECT:
        afterAnInterruptedDisconnect();
        break;
    case Timing::EXIT_JOINS_LATE_CLOSES:
        break;
    case Timing::DISCONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK:
    case Timing::DESTROY_IN_A_SECOND_LET_GOS_STATUS_CALLBACK:
    case Timing::CONNECT_IN_A_SECOND_LET_GOS_STATUS_CALLBACK:
        letGoInASecondLetGosStatusCallback();
        break;
    case Timing::OTHER_CALLBACK_AFTER_AN_INTERRUPTED_DISCONNECT:
    case Timing::OTHER_CALLBACK_AFTER_A_CANCELLED_CONNECT:
    case Timing::OTHER_CALLBACK_WHILE_THE_OLD_CALLBACK_ASKS_IT:
        inOtherLinksCallbackAfterAnEndedWait();
        break;
    case Timing::INTERRUPTED_CLOSE_KEEPS_ITS_LIMIT:
        interruptedCloseKeepsItsLimit();
        break;
    case Timing::CANCEL_ENDS_EVERY_CONNECT:
    case Timing::SHUT_DOWN_ENDS_EVERY_CONNECT:
    case Timing::CONNECT_AFTER_A_CANCEL:
        connectsWaitingAtACancel();
        break;
    case Timing::FIRST_OF_TWO_DISCONNECTS:
    case Timing::CONNECT_AFTER_THE_FIRST_OF_TWO_DISCONNECTS:
        firstOfTwoDisconnects();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoTimingTable, ::testing::ValuesIn(timingCells()),
                         [](const ::testing::TestParamInfo<TimingCell>& info) { return timingCellName(info.param); });

} // namespace
