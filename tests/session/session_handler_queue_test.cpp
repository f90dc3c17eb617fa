// A change of the handler table made while a dispatch holds it is left to
// that dispatch. Each test leaves a change at the last moment before the
// dispatch lets go of the table, where only that dispatch can apply it, and
// checks that it takes effect without waiting for another event.

#include "session_test_support.hpp"

#include "support/action_on_release.hpp"
#include "support/server_message.hpp"

#include "marlek_test_seams/handler_unlock_seam.hpp"

#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

using RawCallback = LinkJsonSession::EventCallback;

// Generous: only a change that stayed queued takes this long.
constexpr auto kBound = 20s;

// Runs the action when the thread that makes this, dispatching for the
// session, has called the message's callbacks and is about to let go of the
// handler table; only the first time.
class OnceBeforeHandlerUnlock {
public:
    OnceBeforeHandlerUnlock(const LinkJsonSession& session, std::function<void()> action)
    {
        test_seams::setHandlerUnlockSeam([this, &session, thread = std::this_thread::get_id(),
                              action = std::move(action)](const test_seams::HandlerUnlockMoment& moment) {
            if (&moment.session == &session && std::this_thread::get_id() == thread && !std::exchange(ran, true)) {
                action();
            }
        });
    }
    ~OnceBeforeHandlerUnlock() { test_seams::setHandlerUnlockSeam({}); }
    OnceBeforeHandlerUnlock(const OnceBeforeHandlerUnlock&) = delete;
    OnceBeforeHandlerUnlock& operator=(const OnceBeforeHandlerUnlock&) = delete;

private:
    bool ran = false; // read and written by that thread only
};

class ConnectedHandlerQueue : public ConnectedSession {};

} // namespace

// A callback of another session removes a callback of this one while a
// plain thread's dispatch holds this one's handler table, its callbacks
// done: the removal is left to that dispatch. No event follows; the dispatch
// must apply it as it lets go of the table, and so let go of the removed
// callable.
TEST(HandlerQueue, ChangeLeftAsTheHolderLetsGoIsAppliedWithoutAnotherEvent)
{
    LinkJsonSession session("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
    LinkJsonSession other("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
    auto removed = std::make_shared<RawCallback>([](const boost::json::object&) {});
    const std::weak_ptr<RawCallback> removedWatch = removed;
    session.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, removed);
    other.setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER,
                          std::make_shared<RawCallback>([&](const boost::json::object&) {
                              session.clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER,
                                                        std::exchange(removed, nullptr));
                          }));
    {
        const OnceBeforeHandlerUnlock hook(session, [&] {
            std::thread([&] { other.dispatchIncommingJson(kServerMessage); }).join();
            EXPECT_FALSE(removedWatch.expired()) << "the other session's thread applied the removal itself";
        });
        // A plain thread dispatches, and so holds the table.
        session.dispatchIncommingJson(kServerMessage);
    }
    EXPECT_TRUE(removedWatch.expired()) << "the removal stayed queued";
}

// The connection's own thread, outside a dispatch (in a reply's callback),
// sets a callback while another thread holds the handler lock, past its last
// look at the queue: the change is left queued. The next event comes while
// the holder has let go of the lock but not yet looked again; the dispatch
// of that event must find the change first.
TEST_F(ConnectedHandlerQueue, ChangeLeftByTheConnectionThreadReachesItsNextEvent)
{
    Inbox<std::string> heard;
    const auto fresh = std::make_shared<RawCallback>([&](const boost::json::object&) { heard.push("fresh"); });
    bool nextEventHeard = false;
    // Removes itself, so that the holder lets go of it between letting go of
    // the lock and its next look at the queue: the next event goes out from
    // there.
    auto leaving = std::make_shared<RawCallback>();
    *leaving = [this, self = std::weak_ptr<RawCallback>(leaving), part = ActionOnRelease([&] {
                    workstation.sendText(kServerMessage);
                    nextEventHeard = heard.waitForCount(1, kBound);
                })](const boost::json::object&) {
        session->clearEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, self.lock());
    };
    session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, std::exchange(leaving, nullptr));
    {
        const OnceBeforeHandlerUnlock hook(*session, [&] {
            const auto queued = std::make_shared<std::promise<void>>();
            const auto queue = [this, fresh, queued](const boost::json::object&) {
                session->setEventHandler(EventTypeEnum::MESSAGE_FROM_SERVER, fresh);
                queued->set_value();
            };
            session->sendRequest(boost::json::object{{"do", "/status"}}, queue, 60'000);
            EXPECT_EQ(queued->get_future().wait_for(kBound), std::future_status::ready) << "no reply";
        });
        // This thread holds the lock to dispatch a message of its own.
        session->dispatchIncommingJson(kServerMessage);
    }
    EXPECT_TRUE(nextEventHeard) << "the event went out to the callbacks as they were before the change";
    EXPECT_EQ(heard.snapshot(), (std::vector<std::string>{"fresh"}));
}
