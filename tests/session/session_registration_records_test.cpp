// The link numbers its registrations, and threads may hand them to the
// session out of order: the session drops one that arrives after a later one
// of the same handler. What it records for that stays bounded by the
// registrations still on their way, however many handlers come and go.

#include "session_test_support.hpp"

#include "support/server_message.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_test_seams/handler_unlock_seam.hpp"

#include <functional>
#include <optional>
#include <thread>

namespace {

// What the session keeps to order the link's registrations, read as this
// thread ends a dispatch that reaches no callback of the test: a JOB_DONE
// of no job.
std::size_t registrationRecords(LinkJsonSession& session)
{
    std::optional<std::size_t> records;
    test_seams::setHandlerUnlockSeam([&, thread = std::this_thread::get_id()](const test_seams::HandlerUnlockMoment& moment) {
        if (&moment.session == &session && std::this_thread::get_id() == thread) {
            records = moment.registrationRecords;
        }
    });
    session.dispatchIncommingJson(R"({"type": "JOB_DONE", "request_id": "none"})");
    test_seams::setHandlerUnlockSeam({});
    EXPECT_TRUE(records.has_value()) << "the dispatch did not hold the handler table";
    return records.value_or(0);
}

std::shared_ptr<MarlekLinkEventHandler> counted(std::function<void()> callback)
{
    return messageHandler([callback](const boost::json::object&) { callback(); });
}

} // namespace

// Without a connection: the dispatch is fed directly, on this thread.
TEST(RegistrationRecords, StayBoundedByTheRegistrationsStillOnTheirWay)
{
    LinkJsonSession session("127.0.0.1", "1", MarlekLinkConnectionFlags::NONE, "", "");
    constexpr std::uint64_t kStart = 10;
    constexpr std::uint64_t kHandlers = 1000;
    session.startWithHandlers({}, kStart);
    std::vector<std::string> heard;

    // Number kStart + 1 stays on its way: the records must last meanwhile.
    const auto late = counted([&] { heard.push_back("late"); });
    // Kept alive, so that each has an address of its own.
    std::vector<std::shared_ptr<MarlekLinkEventHandler>> handlers;
    for (std::uint64_t handler = 0; handler < kHandlers; ++handler) {
        const auto& overtaken = handlers.emplace_back(counted([&] { heard.push_back("overtaken"); }));
        const std::uint64_t set = kStart + 2 + 2 * handler;
        // The removal overtook the registration it followed.
        session.clearEventHandler(overtaken, set + 1);
        session.setEventHandler(overtaken, set);
    }
    EXPECT_GT(registrationRecords(session), 0u);
    session.dispatchIncommingJson(kServerMessage);
    EXPECT_TRUE(heard.empty());

    session.setEventHandler(late, kStart + 1);
    EXPECT_EQ(registrationRecords(session), 0u);

    // Once every earlier number has arrived, overtaking is still caught.
    const auto again = counted([&] { heard.push_back("again"); });
    const std::uint64_t next = kStart + 2 + 2 * kHandlers;
    session.clearEventHandler(again, next + 1);
    session.setEventHandler(again, next);
    EXPECT_EQ(registrationRecords(session), 0u);
    session.dispatchIncommingJson(kServerMessage);
    EXPECT_EQ(heard, (std::vector<std::string>{"late"}));
}
