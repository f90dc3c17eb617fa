/*
 * Tests the session's deadline arithmetic and its table of time-outs. Deadlines checks that
 * deadlineAfter clamps a start plus a wait to the clock's range instead of overflowing.
 * RunningTimeouts drives a SessionTimeouts from an io_context that runs on a thread of its own,
 * kept alive by a work guard until the fixture closes the table, drops the guard and joins.
 * LongRequestTimeouts sends a request answered late under very long request time-outs, and
 * ClosingTimeouts checks that the context's thread stops after the table closes in each of several
 * states.
 */
#include "session_test_support.hpp"

#include "marlek_link_json/clock_deadline.hpp"
#include "marlek_link_json/request_timeout_limit.hpp"
#include "marlek_link_json/session_timeouts.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <limits>
#include <ostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Ticks = Clock::duration;

// Builds the time point that many ticks past the clock's epoch, so the cases can name exact points
// such as at(10ms).
Clock::time_point at(Ticks sinceEpoch)
{
    return Clock::time_point(sinceEpoch);
}

struct DeadlineCase {
    const char* name;
    Clock::time_point start;
    std::chrono::milliseconds wait;
    Clock::time_point expected;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

class Deadlines : public testing::TestWithParam<DeadlineCase> {};

// A table of time-outs run by a thread of its own, as a session's watchdog.
class RunningTimeouts : public testing::Test {
protected:
    RunningTimeouts() { timeouts.open(); }
    // The order matters: closing the table and dropping the work guard let run() return, and only
    // then can the join end; joining first would wait on a run() the guard keeps going.
    ~RunningTimeouts() override
    {
        timeouts.close();
        work.reset();
        runner.join();
    }

    // Once every handler posted to the context so far has run: an arming
    // posted by start is then in place.
    void awaitTheContext()
    {
        Inbox<int> reached;
        // The context runs handlers one at a time in the order posted, so this one runs only after
        // everything posted before it.
        boost::asio::post(context, [&] { reached.push(0); });
        ASSERT_TRUE(reached.waitForCount(1, kWait));
    }

    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    SessionTimeouts timeouts{context};
    Inbox<int> stopped;
    // Declared last, so the thread starts only once the context, guard, table and inbox it uses
    // are built.
    std::thread runner{[this] {
        context.run();
        // Pushed only after run() returns, which LeaveTheContextNothingToWaitFor waits for.
        stopped.push(0);
    }};
};

// What the table holds as it closes, which the context's thread must never
// be left waiting for.
struct ClosingCase {
    const char* name;
    void (*before)(SessionTimeouts& timeouts, Inbox<int>& expired);
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingTimeouts : public RunningTimeouts, public testing::WithParamInterface<ClosingCase> {
protected:
    // Runs before the base destructor, so the stop comes before the base's join.
    ~ClosingTimeouts() override
    {
        // A context still waiting would hold the join for the time-out's hour.
        context.stop();
    }
};

} // namespace

TEST_P(Deadlines, EndWithinTheClocksRange)
{
    const auto& c = GetParam();
    EXPECT_EQ(deadlineAfter<Clock>(c.start, c.wait), c.expected);
}

// A start plus a wait beyond the clock's ends lands on the end itself. For example, max() - 1ms
// plus 2ms would pass max() and is expected to be max(). A negative wait moves back, as with 10ms
// - 4ms giving 6ms.
INSTANTIATE_TEST_SUITE_P(
    Waits, Deadlines,
    testing::Values(
        DeadlineCase{"short", at(10ms), 5ms, at(15ms)},
        DeadlineCase{"negative", at(10ms), -4ms, at(6ms)},
        DeadlineCase{"longest", at(10ms), std::chrono::milliseconds::max(), Clock::time_point::max()},
        DeadlineCase{"most_negative", at(10ms), std::chrono::milliseconds::min(), Clock::time_point::min()},
        DeadlineCase{"past_the_last_tick", Clock::time_point::max() - 1ms, 2ms, Clock::time_point::max()},
        DeadlineCase{"before_the_first_tick", Clock::time_point::min() + 1ms, -2ms, Clock::time_point::min()},
        DeadlineCase{"up_to_the_last_tick", Clock::time_point::max() - 2ms, 2ms, Clock::time_point::max()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunningTimeouts, AWaitBeyondTheClocksRangeDoesNotEndAtOnce)
{
    Inbox<int> expired;
    // Converting milliseconds::max() to the clock's ticks would overflow; the deadline must
    // instead sit at time_point::max().
    const auto endless = timeouts.start(std::chrono::milliseconds::max(), [&] { expired.push(0); });
    timeouts.start(50ms, [&] { expired.push(1); });
    ASSERT_TRUE(expired.waitForCount(1, kWait));
    // Only the 50 ms entry fired, so the endless one did not end at once.
    EXPECT_EQ(expired.snapshot(), std::vector{1});
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(endless->deadline, Clock::time_point::max());
}

TEST_F(RunningTimeouts, AWaitBelowZeroEndsAtOnce)
{
    Inbox<int> expired;
    timeouts.start(std::chrono::milliseconds::min(), [&] { expired.push(0); });
    EXPECT_TRUE(expired.waitForCount(1, kWait));
}

// Request time-outs beyond what the session counts in an int once wrapped
// around, to a time-out that ended the request at once.
class LongRequestTimeouts : public ConnectedSession, public testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(LongRequestTimeouts, WaitForALateReply)
{
    FakeReplyOverride late;
    late.mode = FakeReplyOverride::Mode::Delayed;
    late.delay = 300ms;
    router().setReplyOverride("/id", late);
    // Each parameter is far longer than the 300 ms delay, so the reply must come back as a
    // success.
    session->setRequestTimeout(GetParam());
    const auto reply = session->sendRequest(boost::json::object{{"do", "/id"}}, 0);
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(reply)) << boost::json::serialize(reply);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, LongRequestTimeouts,
                         testing::Values(std::chrono::milliseconds::max(), std::chrono::hours(24 * 30),
                                         longestRequestTimeout),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_P(ClosingTimeouts, LeaveTheContextNothingToWaitFor)
{
    Inbox<int> expired;
    // Runs on the test thread; an ASSERT inside a case returns only from that lambda.
    GetParam().before(timeouts, expired);
    // Makes sure an arming posted by start is in place before close, so close meets the state the
    // case built.
    awaitTheContext();
    timeouts.close();
    work.reset();
    // 30 s is far below the hour-long timers, so a timer left waiting would fail this rather than
    // pass late.
    EXPECT_TRUE(stopped.waitForCount(1, 30s));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ClosingTimeouts,
    testing::Values(ClosingCase{"never_armed", [](SessionTimeouts&, Inbox<int>&) {}},
                    ClosingCase{"armed", [](SessionTimeouts& timeouts, Inbox<int>&) { timeouts.start(1h, [] {}); }},
                    // The table is empty, the timer still set for the hour.
                    ClosingCase{"cancelled",
                                [](SessionTimeouts& timeouts, Inbox<int>&) { timeouts.cancel(timeouts.start(1h, [] {})); }},
                    ClosingCase{"expired",
                                [](SessionTimeouts& timeouts, Inbox<int>& expired) {
                                    timeouts.start(1ms, [&] { expired.push(0); });
                                    ASSERT_TRUE(expired.waitForCount(1, 30s));
                                }},
                    // Expired, and a later one set for the hour.
                    ClosingCase{"armed_again",
                                [](SessionTimeouts& timeouts, Inbox<int>& expired) {
                                    timeouts.start(1ms, [&] { expired.push(0); });
                                    ASSERT_TRUE(expired.waitForCount(1, 30s));
                                    // Arms the timer again after an expiry, leaving an hour-long
                                    // wait for close to deal with.
                                    timeouts.start(1h, [] {});
                                }}),
    [](const auto& info) { return std::string(info.param.name); });
