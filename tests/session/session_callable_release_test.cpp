// The session lets go of every callable it held (status callback, event
// callbacks, request and job callbacks, pending operations, download
// receivers) only when it holds no lock: the callable's destructor may call
// the session again.

#include "session_test_support.hpp"

#include "support/action_on_release.hpp"
#include "support/returns_within.hpp"
#include "support/server_message.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/link_ll_session.hpp"

#include <atomic>
#include <functional>
#include <future>

using Connection = MarlekLinkConnectionStatusEnum;
using Mode = FakeReplyOverride::Mode;

namespace {

// Generous: only a deadlock takes this long.
constexpr auto kBound = 20s;

// Everything that takes one of the session's locks without waiting for the
// workstation.
void callTheSessionAgain(LinkJsonSession& session)
{
    // Most calls here pair a set with its clear, an add with its delete, so the session is left
    // much as it was. Run from a callable's destructor, any of them blocks if the release still
    // holds the lock it needs.
    session.setConnectionStatusCallback([](Connection) {});
    session.setConnectionStatusCallback({});
    // A fresh callback of its own, because clearing is by identity and must not touch whatever the
    // test registered.
    const auto spare = std::make_shared<LinkJsonSession::EventCallback>([](const boost::json::object&) {});
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, spare);
    session.clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, spare);
    const auto operation = std::make_shared<LinkJsonSession::PendingOperation>([](LinkJsonSession::CancellationReason) {});
    session.addPendingOperation(operation);
    session.deletePendingOperation(operation);
    session.deletePendingDownload();
    session.cancelPendingOperations();
    static_cast<void>(session.getConnectionStatus());
}

// One way of handing the session a callable, paired with one way of making it let go; the name
// also names the instantiated test.
struct ReleaseCase {
    const char* name;
    // Gives the session a callable that holds the part; the workstation
    // keeps what is pending from being answered.
    std::function<void(LinkJsonSession&, FakeWorkstation&, const ActionOnRelease&)> give;
    // Makes the session let go of it.
    std::function<void(std::unique_ptr<LinkJsonSession>&)> release;
};

// Lets googletest print a failing case by its name instead of the struct's bytes.
void PrintTo(const ReleaseCase& release, std::ostream* out)
{
    *out << release.name;
}

// The test expects the part's action to run once the session drops this stored lambda, which holds
// the only capture of it here.
void giveStatusCallback(LinkJsonSession& session, FakeWorkstation&, const ActionOnRelease& part)
{
    session.setConnectionStatusCallback([part](Connection) {});
}

// Only the destroy case releases this one; clearing an event callback during its own event is
// covered by a separate test.
void giveEventCallback(LinkJsonSession& session, FakeWorkstation&, const ActionOnRelease& part)
{
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER,
                            std::make_shared<LinkJsonSession::EventCallback>([part](const boost::json::object&) {}));
}

// With /status left unanswered, the request stays pending, so only the release under test can drop
// its callback.
void giveRequestCallback(LinkJsonSession& session, FakeWorkstation& workstation, const ActionOnRelease& part)
{
    workstation.router().setReplyOverride("/status", {.mode = Mode::NoReply});
    session.sendRequest(boost::json::object{{"do", "/status"}}, [part](const boost::json::object&) {}, 0);
}

void giveJobCallback(LinkJsonSession& session, FakeWorkstation&, const ActionOnRelease& part)
{
    // Started without a script: accepted, and never done.
    session.doControlJob("cv", boost::json::object{}, [part](const boost::json::object&) {}, boost::json::array{},
                         boost::json::object{}, JobOptions{}, nullptr);
}

// Nothing here keeps a reference to the operation, so the session's release is what destroys the
// lambda and its part.
void givePendingOperation(LinkJsonSession& session, FakeWorkstation&, const ActionOnRelease& part)
{
    session.addPendingOperation(
        std::make_shared<LinkJsonSession::PendingOperation>([part](LinkJsonSession::CancellationReason) {}));
}

void cancel(std::unique_ptr<LinkJsonSession>& session)
{
    session->cancelPendingOperations();
}

void disconnect(std::unique_ptr<LinkJsonSession>& session)
{
    session->disconnect();
}

// Resetting destroys the session, and the fixture's pointer is null from then on.
void destroy(std::unique_ptr<LinkJsonSession>& session)
{
    session.reset();
}

// Status callbacks are released by replacing, clearing or destroying; requests, jobs and pending
// operations are released by cancel or disconnect.
std::vector<ReleaseCase> releaseCases()
{
    return {
        {"StatusCallbackReplaced", giveStatusCallback,
         [](std::unique_ptr<LinkJsonSession>& session) { session->setConnectionStatusCallback([](Connection) {}); }},
        {"StatusCallbackCleared", giveStatusCallback,
         [](std::unique_ptr<LinkJsonSession>& session) { session->setConnectionStatusCallback({}); }},
        {"StatusCallbackOfTheDestroyedSession", giveStatusCallback, destroy},
        {"EventCallbackOfTheDestroyedSession", giveEventCallback, destroy},
        {"RequestCallbackCancelled", giveRequestCallback, cancel},
        {"RequestCallbackOnDisconnect", giveRequestCallback, disconnect},
        {"JobCallbackCancelled", giveJobCallback, cancel},
        {"JobCallbackOnDisconnect", giveJobCallback, disconnect},
        {"PendingOperationCancelled", givePendingOperation, cancel},
        {"PendingOperationOnDisconnect", givePendingOperation, disconnect},
    };
}

// Used both as the parameterised fixture and as a plain fixture by the TEST_F below.
class ReleasedSessionCallable : public ConnectedSession, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    // Only a release ends what is pending.
    ReleasedSessionCallable() : ConnectedSession(ConnectedSessionTimings{std::chrono::minutes(10), true}) {}
};

} // namespace

TEST_P(ReleasedSessionCallable, MayCallTheSessionAgain)
{
    std::atomic<bool> calledBack{false};
    // The action keeps a raw pointer, not the unique_ptr, so it calls the same session the release
    // acts on.
    LinkJsonSession* const raw = session.get();
    GetParam().give(*session, workstation, ActionOnRelease([raw, &calledBack] {
                        callTheSessionAgain(*raw);
                        calledBack = true;
                    }));
    // A release that keeps its lock while the action calls back never returns, so the bound turns
    // a deadlock into a failure.
    ASSERT_TRUE(returnsWithin(kBound, [this] { GetParam().release(session); })) << "deadlock";
    // Checks that the release really dropped the callable, not just that it returned quickly.
    EXPECT_TRUE(calledBack);
}

// The generator reuses each case's name, so failures read as, for example,
// Session/ReleasedSessionCallable.MayCallTheSessionAgain/JobCallbackCancelled.
INSTANTIATE_TEST_SUITE_P(Session, ReleasedSessionCallable, ::testing::ValuesIn(releaseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Removed by itself during its own event, the callback goes once the event
// has reached every callback.
TEST_F(ReleasedSessionCallable, EventCallbackClearedFromItsOwnEventMayCallTheSessionAgain)
{
    // The release happens on whichever thread dispatches the event, so the test waits on a promise
    // instead of reading a flag after a call.
    std::promise<void> calledBack;
    LinkJsonSession* const raw = session.get();
    // The callback names itself through a weak_ptr. A shared_ptr captured in its own lambda would
    // keep it alive and it would never be released.
    auto self = std::make_shared<std::weak_ptr<LinkJsonSession::EventCallback>>();
    auto callback = std::make_shared<LinkJsonSession::EventCallback>(
        [raw, self, part = ActionOnRelease([raw, &calledBack] {
                        callTheSessionAgain(*raw);
                        calledBack.set_value();
                    })](const boost::json::object&) {
            // lock() yields the owning pointer that clearEventHandler matches by identity; the
            // clear comes from inside the callback's own event.
            raw->clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, self->lock());
        });
    *self = callback;
    session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, callback);
    // After this the session holds the only owning reference, so its removal is what runs the
    // part's action.
    callback.reset();
    // The server message raises MESSAGE_FROM_SERVER, the type the callback was registered for.
    workstation.sendText(kServerMessage);
    EXPECT_EQ(calledBack.get_future().wait_for(kBound), std::future_status::ready) << "deadlock";
}

// A download receiver waits for its binary message in a table of its own;
// without a connection no time-out holds it besides.
TEST(ReleasedDownloadReceiver, MayCallTheSessionAgain)
{
    // Four ways to drop a waiting receiver: deleting it, replacing it, cancelling, and delivering
    // a binary message to it.
    const std::vector<std::pair<const char*, std::function<void(LinkJsonSession&)>>> releases{
        {"deleted", [](LinkJsonSession& session) { session.deletePendingDownload(); }},
        {"replaced",
         [](LinkJsonSession& session) {
             session.setPendingDownload(std::make_shared<LinkJsonSession::DownloadCallback>(
                 [](std::string&&, std::optional<ErrorObject>) {}));
         }},
        {"cancelled", [](LinkJsonSession& session) { session.cancelPendingOperations(); }},
        {"delivered", [](LinkJsonSession& session) { session.dispatchIncommingBinary("content"); }},
    };
    for (const auto& [name, release] : releases) {
        // A new never-connected session for each way, so one release cannot leave state behind for
        // the next.
        LinkJsonSession session("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
        std::atomic<bool> calledBack{false};
        session.setPendingDownload(std::make_shared<LinkJsonSession::DownloadCallback>(
            [part = ActionOnRelease([&session, &calledBack] {
                 callTheSessionAgain(session);
                 calledBack = true;
             })](std::string&&, std::optional<ErrorObject>) {}));
        ASSERT_TRUE(returnsWithin(kBound, [&, &release = release] { release(session); })) << name << ": deadlock";
        EXPECT_TRUE(calledBack) << name;
    }
}

// The low-level session's status callback, replaced and cleared.
TEST(ReleasedLowLevelStatusCallback, MayCallTheLowLevelSessionAgain)
{
    LinkLlSessionPlain session("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
    // The same session serves both passes; each pass registers a new callback whose part is
    // released by replacing it (true) or clearing it (false).
    for (const bool replaced : {true, false}) {
        std::atomic<bool> calledBack{false};
        session.setConnectionStatusCallback([part = ActionOnRelease([&session, &calledBack] {
                                                 // The action clears the callback again from within
                                                 // the release of the previous one.
                                                 session.setConnectionStatusCallback({});
                                                 static_cast<void>(session.getConnectionStatus());
                                                 calledBack = true;
                                             })](Connection) {});
        ASSERT_TRUE(returnsWithin(kBound, [&] {
            if (replaced) {
                session.setConnectionStatusCallback([](Connection) {});
            } else {
                session.setConnectionStatusCallback({});
            }
        })) << "deadlock";
        EXPECT_TRUE(calledBack);
    }
}
