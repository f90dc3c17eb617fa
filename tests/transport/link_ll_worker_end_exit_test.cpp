// A connection's worker whose thread exits the process inside a handler
// (std::exit in a callback) never ends. The exit gives it up on that thread
// before it joins the closes' threads: a wait on a thread the exit joins
// then ends, ABANDONED, and nothing of the connection is joined; a wait on
// any other thread goes on, as for a handler that never returns, until the
// worker really ends.

#include "marlek_link_json/link_ll_session.hpp"
#include "marlek_process/unfinished_at_exit.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/scope/scope_exit.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Wait = LinkLlWorkerEnd::Wait;

// Generous: only a wait that never ends takes this long.
constexpr auto kBound = 40s;

struct WaitKind {
    const char* name;
    std::function<Wait(LinkLlWorkerEnd&, bool interruptible)> wait;
};

const std::array kWaits{
    WaitKind{"Close", [](LinkLlWorkerEnd& end, bool interruptible) { return end.awaitClose(1h, interruptible); }},
    WaitKind{"End", [](LinkLlWorkerEnd& end, bool interruptible) { return end.awaitUntil(std::nullopt, interruptible); }},
    WaitKind{"TakenUp", [](LinkLlWorkerEnd& end, bool interruptible) { return end.awaitTakenUp(interruptible); }},
};

struct Cell {
    WaitKind kind;
    bool interruptible;
};

std::string cellName(const ::testing::TestParamInfo<Cell>& info)
{
    return std::string(info.param.kind.name) + (info.param.interruptible ? "_Interruptible" : "_Uninterruptible");
}

class WorkerExitsInsideAHandler : public ::testing::TestWithParam<Cell> {};

// A worker whose handler gives up what its thread holds, as the exit does,
// and then stands still, as an exiting thread does, until the test lets it
// return and the worker end.
class ExitingWorker {
public:
    ExitingWorker()
    {
        boost::asio::post(context, [this, release = released.get_future()] {
            UnfinishedAtExit::giveUpThisThreads();
            givenUp.set_value();
            release.wait();
        });
        worker = std::thread([this] { end.runWorker(context); });
    }
    ~ExitingWorker() { letEnd(); }
    ExitingWorker(const ExitingWorker&) = delete;
    ExitingWorker& operator=(const ExitingWorker&) = delete;

    void awaitGiveUp() { givenUp.get_future().wait(); }

    void letEnd()
    {
        if (!worker.joinable()) {
            return;
        }
        released.set_value();
        work.reset();
        worker.join();
    }

    LinkLlWorkerEnd end;

private:
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(context);
    std::promise<void> givenUp;
    std::promise<void> released;
    std::thread worker;
};

} // namespace

TEST_P(WorkerExitsInsideAHandler, EndsTheWaitsOfTheThreadsTheExitJoinsAlone)
{
    const Cell cell = GetParam();
    ExitingWorker exiting;
    auto programsWait =
        std::async(std::launch::async, [&] { return cell.kind.wait(exiting.end, cell.interruptible); });
    auto joinedWait = std::async(std::launch::async, [&] {
        const UnfinishedAtExit::JoinedByTheExit joined;
        return cell.kind.wait(exiting.end, cell.interruptible);
    });
    // Before the waits' futures go, should a check end the test early.
    const boost::scope::scope_exit ended([&exiting] { exiting.letEnd(); });
    exiting.awaitGiveUp();
    ASSERT_EQ(joinedWait.wait_for(kBound), std::future_status::ready) << "the exit's own wait goes on";
    EXPECT_EQ(joinedWait.get(), Wait::ABANDONED);

    // Only the worker's real end ends the program's own wait: had the give-up
    // ended it, it would have ended ABANDONED.
    exiting.letEnd();
    ASSERT_EQ(programsWait.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(programsWait.get(), Wait::ENDED);
}

INSTANTIATE_TEST_SUITE_P(LinkLlWorkerEnd, WorkerExitsInsideAHandler,
                         ::testing::Values(Cell{kWaits[0], false}, Cell{kWaits[0], true}, Cell{kWaits[1], false},
                                           Cell{kWaits[1], true}, Cell{kWaits[2], false}, Cell{kWaits[2], true}),
                         cellName);

// A wait that begins after the give-up, on a thread the exit joins (a close
// the exit starts or runs itself), ends at once too.
TEST(LinkLlWorkerEnd, AWaitBegunAfterTheGiveUpEndsAtOnce)
{
    ExitingWorker exiting;
    exiting.awaitGiveUp();
    auto joinedWait = std::async(std::launch::async, [&] {
        const UnfinishedAtExit::JoinedByTheExit joined;
        return exiting.end.awaitClose(1h, false);
    });
    const boost::scope::scope_exit ended([&exiting] { exiting.letEnd(); });
    ASSERT_EQ(joinedWait.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(joinedWait.get(), Wait::ABANDONED);
}
