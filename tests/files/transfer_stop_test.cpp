#include "support/held_open.hpp"
#include "support/temporary_folder.hpp"

#include "marlek_link_json_private/transfer_stop.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const ErrorObject kStopped(ErrorCodeEnum::STOPPED_MANUALLY, "stopped");

// A FIFO's open waits for the other end, which never comes here: only the
// stop ends it. It opens for reading or for writing.
class StoppedFifoOpen : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }

    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "fifo";
};

} // namespace

// The stop comes before the open, while it begins or while it waits: each
// time the open ends, with ECANCELED, and holds nothing open.
TEST_P(StoppedFifoOpen, EndsWheneverTheStopComes)
{
    for (int round = 0; round < 200; ++round) {
        TransferStop stop;
        std::promise<std::pair<int, int>> opened;
        auto result = opened.get_future();
        std::thread opener([&] {
            const int descriptor = stop.open(fifo, GetParam() | O_CLOEXEC);
            opened.set_value({descriptor, errno});
        });
        for (int yield = 0; yield < round % 20; ++yield) {
            std::this_thread::yield();
        }
        stop.stop(kStopped);
        const bool ended = result.wait_for(30s) == std::future_status::ready;
        // An open that missed the stop is let go of, so that the test ends.
        ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
        opener.join();
        ASSERT_TRUE(ended) << "round " << round;
        ASSERT_EQ(result.get(), std::make_pair(-1, ECANCELED)) << "round " << round;
        ASSERT_FALSE(heldOpen(fifo)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedFifoOpen, ::testing::Values(O_WRONLY, O_RDONLY),
                         [](const auto& info) { return info.param == O_WRONLY ? "writer" : "reader"; });

TEST(TransferStop, OpensWhatDoesNotWaitAsItIs)
{
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    TransferStop stop;
    const int writer = stop.open(fifo, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::write(writer, "abc", 3), 3);
    char read[4] = {};
    EXPECT_EQ(::read(reader, read, sizeof read), 3);
    ::close(writer);
    ::close(reader);

    EXPECT_EQ(stop.open(folder / "missing", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(TransferStop, EndsAWaitForAFifosData)
{
    TemporaryFolder folder;
    const std::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    TransferStop stop;
    std::future<TransferStop::Wait> waited =
        std::async(std::launch::async, [&] { return stop.waitUntilReady(reader, POLLIN); });
    stop.stop(kStopped);
    EXPECT_EQ(waited.get(), TransferStop::Wait::Stopped);
    EXPECT_EQ(stop.error(), kStopped);
    // Stopped stays stopped, and the first error stays.
    stop.stop(ErrorObject(ErrorCodeEnum::CONNECTION_WAS_CLOSED, "closed"));
    EXPECT_EQ(stop.waitUntilReady(writer, POLLOUT), TransferStop::Wait::Stopped);
    EXPECT_EQ(stop.error(), kStopped);

    TransferStop running;
    ASSERT_EQ(::write(writer, "x", 1), 1);
    EXPECT_EQ(running.waitUntilReady(reader, POLLIN), TransferStop::Wait::Ready);
    ::close(writer);
    ::close(reader);
}
