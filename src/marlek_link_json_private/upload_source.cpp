#include "marlek_link_json_private/upload_source.hpp"

#include "marlek_link_json/file_input.hpp"
#include "marlek_link_json_private/transfer_stop.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

UploadSource::UploadSource(const std::filesystem::path& path) : path(path)
{
    // A device is refused unopened where it can be: opening some acts on them.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && (refused = FileInput::deviceRefusal(path, status.st_mode))) {
        return;
    }
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return;
    }
    // What was opened decides: the path may name another node by now.
    if (::fstat(descriptor, &status) == 0 && (refused = FileInput::deviceRefusal(path, status.st_mode))) {
        ::close(descriptor);
        descriptor = -1;
    }
}

UploadSource::~UploadSource()
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

ErrorObject UploadSource::readFailure(int error) const
{
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, "file '{0}' could not be read: {1}", path.string(),
                       std::string(std::strerror(error)));
}

// A FIFO opened without waiting reads as ended until its first writer has
// come; its poll tells of no end before that.
std::expected<void, ErrorObject> UploadSource::waitForContent(TransferStop& stop) const
{
    for (;;) {
        switch (stop.waitUntilReady(descriptor, POLLIN)) {
        case TransferStop::Wait::Ready:
            return {};
        case TransferStop::Wait::Stopped:
            return std::unexpected(stop.error());
        case TransferStop::Wait::Failed:
            if (errno != EINTR) {
                return std::unexpected(readFailure(errno));
            }
        }
    }
}

std::expected<bool, ErrorObject> UploadSource::readBlock(std::vector<char>& block, std::size_t size,
                                                         TransferStop& stop) const
{
    block.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        if (auto ready = waitForContent(stop); !ready) {
            return std::unexpected(std::move(ready.error()));
        }
        const ssize_t arrived = ::read(descriptor, block.data() + filled, size - filled);
        if (arrived < 0) {
            // Another reader of the FIFO may have taken what was there.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::unexpected(readFailure(errno));
        }
        if (arrived == 0) {
            block.resize(filled);
            return true;
        }
        filled += static_cast<std::size_t>(arrived);
    }
    return false;
}
