#include "marlek_link_json_private/transfer_stop.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int makeWake()
{
    const int made = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0) {
        throw std::system_error(errno, std::generic_category(), "transfer stop");
    }
    return made;
}

// The other end of a FIFO opened for `flags`. One opened for reading
// would not open for writing before the waiting open has counted itself
// as a reader; opened for both, it opens at once in either case.
int otherEndFlagsFor(int flags)
{
    const int access = (flags & O_ACCMODE) == O_WRONLY ? O_RDONLY : O_RDWR;
    return access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}

} // namespace

TransferStop::TransferStop() : wake(makeWake()) {}

TransferStop::~TransferStop()
{
    ::close(wake);
}

void TransferStop::stop(ErrorObject error)
{
    std::lock_guard lock(mutex);
    if (stopRequested) {
        return;
    }
    stopRequested = true;
    stopError = std::move(error);
    const std::uint64_t one = 1;
    static_cast<void>(::write(wake, &one, sizeof one));
    endOpenInProgress();
}

bool TransferStop::stopped() const
{
    std::lock_guard lock(mutex);
    return stopRequested;
}

ErrorObject TransferStop::error() const
{
    std::lock_guard lock(mutex);
    return stopError;
}

// A FIFO's open waits until the other end's count changes, which opening
// that end does; held open, it also ends an open that has not begun to
// wait yet.
void TransferStop::endOpenInProgress()
{
    if (!waitingOn.empty()) {
        otherEnd = ::open(waitingOn.c_str(), otherEndFlags);
    }
}

TransferStop::Wait TransferStop::waitUntilReady(int descriptor, short events) const
{
    std::array<pollfd, 2> watched{pollfd{descriptor, events, 0}, pollfd{wake, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
        return Wait::Failed;
    }
    if (watched[1].revents != 0) {
        return Wait::Stopped;
    }
    if ((watched[0].revents & POLLNVAL) != 0) {
        errno = EBADF;
        return Wait::Failed;
    }
    return Wait::Ready;
}

int TransferStop::open(const std::filesystem::path& path, int flags)
{
    // The FIFO is opened, by the waiting open and by its stop alike, through
    // a descriptor of its own: the path may name another file meanwhile.
    const int node = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (node < 0) {
        return -1;
    }
    struct stat status {};
    std::string opened = "/proc/self/fd/" + std::to_string(node);
    if (::stat(opened.c_str(), &status) != 0) {
        // Without /proc, the path it is.
        opened = path.string();
        ::fstat(node, &status);
    }
    {
        std::lock_guard lock(mutex);
        if (stopRequested) {
            ::close(node);
            errno = ECANCELED;
            return -1;
        }
        if (S_ISFIFO(status.st_mode)) {
            waitingOn = opened;
            otherEndFlags = otherEndFlagsFor(flags);
        }
    }
    int result = ::open(opened.c_str(), flags);
    int error = errno;
    {
        std::lock_guard lock(mutex);
        waitingOn.clear();
        if (otherEnd >= 0) {
            ::close(otherEnd);
            otherEnd = -1;
        }
        if (stopRequested && result >= 0) {
            ::close(result);
            result = -1;
            error = ECANCELED;
        } else if (stopRequested && error == EINTR) {
            error = ECANCELED;
        }
    }
    ::close(node);
    errno = error;
    return result;
}
