#include "link_test_support.hpp"

#include "support/calls_at_once.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

constexpr auto kWait = 5s;
constexpr int kConnections = 25;

using fake_workstation::Inbox;
using Status = MarlekLinkConnectionStatusEnum;

std::string serverMessage(const std::string& text)
{
    return boost::json::serialize(boost::json::object{
        {"type", "EVENT"},
        {"event",
         {{"type", "MESSAGE_FROM_SERVER"},
          {"message", {{"severity", "INFO"}, {"message", text}, {"date_time", "2024-01-01T00:00:00"}}}}}});
}

std::string messageText(const boost::json::object& event)
{
    return std::string(event.at("message").at("message").as_string());
}

std::shared_ptr<MarlekLinkEventHandler> serverMessageHandler(std::function<void(const boost::json::object&)> callback)
{
    return std::make_shared<MarlekLinkEventHandler>(
        EventTypeEnum::MESSAGE_FROM_SERVER,
        std::make_shared<MarlekLinkEventHandler::RawCallback>(std::move(callback)));
}

// Runs body on its own thread again and again until the test says stop.
class Hammer {
public:
    explicit Hammer(std::function<void(int)> body)
        : thread([this, body = std::move(body)] {
              for (int round = 0; !stopped; ++round) {
                  body(round);
              }
          })
    {
    }
    ~Hammer() { stop(); }
    Hammer(const Hammer&) = delete;
    Hammer& operator=(const Hammer&) = delete;

    void stop()
    {
        stopped = true;
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::atomic<bool> stopped{false};
    std::thread thread;
};

// Which of the named handlers the link's connection delivers a message to:
// a marker request after the message shows it has been dispatched.
std::vector<std::string> receiversOf(MarlekLink& link, FakeWorkstation& workstation, Inbox<std::string>& received,
                                     const std::string& text)
{
    const std::size_t before = received.size();
    workstation.sendText(serverMessage(text));
    EXPECT_TRUE(link.getWorkstationStatus().has_value());
    const auto all = received.snapshot();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}

// What the link's callbacks use outlives the link, which the fixture's
// TearDown destroys (its disconnect still calls the status callback).
class LinkRaces : public ConnectedLinkTest<> {
protected:
    Inbox<std::string> received;
    Inbox<std::string> heard;
    std::atomic<int> statusCalls{0};
};

// Several threads on one link at once: the first connects and disconnects
// in turn, the others make one call again and again (connect and disconnect
// in turn too), over TCP or TLS. Stirred, the callbacks take drawn delays
// and the workstation pushes events and drops connections while cancels
// come (support/calls_at_once.hpp); and the first thread may end the storm
// with a shut-down.
struct AtOnceCell {
    unsigned threads;
    CallAtOnce call;
    bool tls;
    bool stirred = false;
    bool shutDown = false;
};

// A number of rounds, not a duration: under a sanitizer's slowdown a cell
// takes longer but meets as many interleavings. Stirred rounds last longer:
// their callbacks sleep.
constexpr unsigned kRoundsAtOnce = 40;
constexpr unsigned kStirredRounds = 16;
// Only a hang comes near it.
constexpr auto kCallsAtOnceBound = 90s;

std::string atOnceName(const AtOnceCell& cell)
{
    constexpr std::array kCallNames{"ConnectAndDisconnect", "Disconnect", "Cancel", "Request"};
    return "Threads" + std::to_string(cell.threads) + "_" + kCallNames[static_cast<int>(cell.call)] + "_" +
           (cell.tls ? "Tls" : "Plain") + (cell.stirred ? "_Stirred" : "") + (cell.shutDown ? "_ShutDown" : "");
}

void PrintTo(const AtOnceCell& cell, std::ostream* out)
{
    *out << atOnceName(cell);
}

std::vector<AtOnceCell> atOnceCells()
{
    std::vector<AtOnceCell> all;
    for (const bool stirred : {false, true}) {
        for (const unsigned threads : {2U, 4U}) {
            for (const CallAtOnce call : {CallAtOnce::CONNECT_AND_DISCONNECT, CallAtOnce::DISCONNECT,
                                          CallAtOnce::CANCEL, CallAtOnce::REQUEST}) {
                for (const bool tls : {false, true}) {
                    all.push_back({threads, call, tls, stirred});
                }
            }
        }
    }
    for (const unsigned threads : {2U, 4U}) {
        for (const CallAtOnce call : {CallAtOnce::CONNECT_AND_DISCONNECT, CallAtOnce::CANCEL}) {
            for (const bool tls : {false, true}) {
                all.push_back({threads, call, tls, true, true});
            }
        }
    }
    return all;
}

class LinkCallsAtOnce : public ::testing::TestWithParam<AtOnceCell> {};

} // namespace

// What the header promises that holds under any interleaving of the calls:
// each returns; the status callback hears CONNECTED and DISCONNECTED
// alternating, each connection's end once; a let-go returns once that end
// has been heard; a cancel ends the connects under way and no other; after
// a final disconnect the link is not connected and hears nothing more.
// Under ThreadSanitizer, the link's state that two connects, or a connect
// and a let-go, reach at once shows. A stirred cell draws from a seed of
// its own, the same in every run.
TEST_P(LinkCallsAtOnce, KeepWhatTheLinkPromises)
{
    const AtOnceCell& cell = GetParam();
    CallsAtOnce plan{cell.threads, cell.call, cell.tls, kRoundsAtOnce};
    if (cell.stirred) {
        plan.rounds = kStirredRounds;
        plan.draws = std::hash<std::string>()(atOnceName(cell));
        plan.shutDown = cell.shutDown;
    }
    for (const std::string& broken : callsAtOnceOnOneLink(plan, kCallsAtOnceBound)) {
        ADD_FAILURE() << broken;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, LinkCallsAtOnce, ::testing::ValuesIn(atOnceCells()),
                         [](const auto& info) { return atOnceName(info.param); });

// Several threads change settings and registrations, also from inside the
// link's callbacks, while another connects and disconnects. Under
// ThreadSanitizer any member left unguarded shows; without it, what the
// connection does afterwards must agree with what the link recorded.
TEST_F(LinkRaces, SettersRacingConnectAndDisconnectEndAsRecorded)
{
    const std::string port = workstation.port();
    MarlekLink& link = *this->link;
    // The races start from a link that is not connected.
    link.disconnect();

    // Two threads set and clear the same two handlers: only the order the
    // link recorded decides which stay.
    const auto first = serverMessageHandler([&](const boost::json::object& event) { received.push("first:" + messageText(event)); });
    const auto second = serverMessageHandler([&](const boost::json::object& event) { received.push("second:" + messageText(event)); });
    const auto toggle = [&](int round) {
        const auto& handler = round % 3 == 0 ? second : first;
        if (round % 2 == 0) {
            link.setEventHandler(handler);
        } else {
            link.clearEventHandler(handler);
        }
    };
    // A status callback that registers and replaces callbacks of its link.
    const auto reentrant = [&](Status status) {
        if (status == Status::CONNECTED) {
            link.setEventHandler(first);
            link.clearEventHandler(first);
        }
    };
    const auto counting = [&](Status) { ++statusCalls; };
    {
        Hammer handlersA(toggle);
        Hammer handlersB(toggle);
        Hammer statusCallbacks([&](int round) {
            if (round % 3 == 0) {
                link.setConnectionStatusCallback(reentrant);
            } else if (round % 3 == 1) {
                link.setConnectionStatusCallback(counting);
            } else {
                link.setConnectionStatusCallback({});
            }
        });
        Hammer settings([&](int round) {
            link.setRequestTimeout(round % 2 == 0 ? kRequestTimeout : kRequestTimeout + 1ms);
            link.setConnectionTimeout(round % 2 == 0 ? 1500ms : 1501ms);
            link.setDestinationHost("127.0.0.1", port);
            link.setHttpAuthenticationInfo(round % 2 == 0 ? "user" : "", "");
            link.setFlag(MarlekLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH);
            link.clearFlag(MarlekLinkConnectionFlags::IGNORE_PROTOCOL_MISMATCH);
            link.sslSetTlsConfiguration(TlsConfiguration{});
            static_cast<void>(link.sslGetlastVerificationResult());
            static_cast<void>(link.testFlag(MarlekLinkConnectionFlags::USE_SSL));
            static_cast<void>(link.isConnected());
        });
        for (int connection = 0; connection < kConnections; ++connection) {
            ASSERT_EQ(link.connect(), ErrorObject());
            workstation.sendText(serverMessage("during"));
            static_cast<void>(link.getWorkstationStatus());
            link.disconnect();
        }
        ASSERT_EQ(link.connect(), ErrorObject());
    }

    // The connection made while the setters raced delivers to the handlers
    // the link recorded last, as does the one made afterwards from the
    // link's own record.
    const auto byRacedSession = receiversOf(link, workstation, received, "now");
    // Its callback at the next connect would change the registrations.
    link.setConnectionStatusCallback({});
    link.disconnect();
    ASSERT_EQ(link.connect(), ErrorObject());
    EXPECT_EQ(receiversOf(link, workstation, received, "now"), byRacedSession);
}

TEST_F(LinkRaces, StatusCallbacksSetFromSeveralThreadsEndAsRecorded)
{
    MarlekLink& link = *this->link;
    Inbox<std::string>& heard = this->heard;

    const auto named = [&](std::string name) {
        return [&heard, name](Status status) { heard.push(name + (status == Status::CONNECTED ? "+" : "-")); };
    };
    const auto setRepeatedly = [&](const std::string& name) {
        return std::thread([&, name] {
            for (int round = 0; round < 500; ++round) {
                link.setConnectionStatusCallback(named(name));
            }
        });
    };
    std::thread one = setRepeatedly("one");
    std::thread two = setRepeatedly("two");
    one.join();
    two.join();
    // The running connection tells its loss to the callback the link kept,
    // and the next connection tells its start to the same one. (A
    // disconnect would tell nothing: it silences the connection first.)
    workstation.dropConnection();
    ASSERT_TRUE(heard.waitFor([](const auto& all) { return !all.empty() && all.back().back() == '-'; }, kWait));
    ASSERT_EQ(link.connect(), ErrorObject());
    // (The first connection's start may be told late, to whichever
    // callback was set then.)
    ASSERT_TRUE(heard.waitFor([](const auto& all) { return all.size() >= 2 && all.back().back() == '+'; }, kWait));
    const auto calls = heard.snapshot();
    const std::string& end = calls[calls.size() - 2];
    const std::string& start = calls.back();
    EXPECT_EQ(end.substr(0, 3), start.substr(0, 3)) << end << " " << start;
    EXPECT_EQ(end.back(), '-');
}

// A handler that replaces itself on every event: each event reaches exactly
// one handler, and the replacements take effect in the order made.
TEST_F(LinkRaces, HandlerReplacedOnEveryEventSeesEachEventOnce)
{
    constexpr int kEvents = 200;
    std::atomic<int> deliveries{0};
    std::promise<void> allSeen;
    std::function<std::shared_ptr<MarlekLinkEventHandler>()> makeHandler;
    std::shared_ptr<MarlekLinkEventHandler> current;
    std::mutex currentMutex;
    MarlekLink& link = *this->link;
    makeHandler = [&] {
        return serverMessageHandler([&](const boost::json::object&) {
            std::shared_ptr<MarlekLinkEventHandler> replacement = makeHandler();
            std::shared_ptr<MarlekLinkEventHandler> replaced;
            {
                std::lock_guard lock(currentMutex);
                replaced = std::exchange(current, replacement);
            }
            link.clearEventHandler(replaced);
            link.setEventHandler(replacement);
            if (++deliveries == kEvents) {
                allSeen.set_value();
            }
        });
    };
    current = makeHandler();
    link.setEventHandler(current);
    for (int event = 0; event < kEvents; ++event) {
        workstation.sendText(serverMessage("tick"));
    }
    ASSERT_EQ(allSeen.get_future().wait_for(kWait), std::future_status::ready);
    // Nothing further arrives: one marker request later, still kEvents.
    EXPECT_TRUE(link.getWorkstationStatus().has_value());
    EXPECT_EQ(deliveries.load(), kEvents);
}
