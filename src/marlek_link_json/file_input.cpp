#include "marlek_link_json/file_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileInput {

namespace {

// Larger files are read in pieces of this size, so no single call has to
// move more than the system is sure to move at once.
constexpr std::size_t READ_PIECE = 1073741824;

// Closes the descriptor when the reading ends, however it ends. Opened
// without waiting, should the path have become a FIFO meanwhile.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path)
        : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
    {
    }
    ~OpenFile()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor;
};

// Each error keeps the system's reason in its text, as saving does: it tells
// a directory from a missing file, or a missing permission from a disk
// fault. A missing file keeps its plain text, which says it all.
ErrorObject notFound(const std::filesystem::path& path, int error)
{
    if (error == ENOENT) {
        return ErrorObject(ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '{0}'", path.string());
    }
    return ErrorObject(ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '{0}': {1}", path.string(),
                       std::string(std::strerror(error)));
}

// A node that is not a file, named for what it is.
ErrorObject refusal(const std::filesystem::path& path, mode_t mode)
{
    const char* what = S_ISFIFO(mode)  ? "Is a FIFO"
                       : S_ISCHR(mode) ? "Is a character device"
                       : S_ISBLK(mode) ? "Is a block device"
                       : S_ISSOCK(mode) ? "Is a socket"
                                        : "Is not a regular file";
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}", path.string(),
                       std::string(what));
}

// A folder is not found as a file; a FIFO, a device or a socket is named for
// what it is: it has no size to read, and opening it would wait for a writer
// or act on the device.
std::optional<ErrorObject> notAFile(const std::filesystem::path& path, mode_t mode)
{
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISDIR(mode)) {
        return notFound(path, EISDIR);
    }
    return refusal(path, mode);
}

ErrorObject openFailure(const std::filesystem::path& path, int error)
{
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}", path.string(),
                       std::string(std::strerror(error)));
}

ErrorObject readFailure(const std::filesystem::path& path, std::string reason)
{
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_READ, "file '{0}' could not be read: {1}", path.string(),
                       std::move(reason));
}

} // namespace

std::expected<std::string, ErrorObject> readBeginning(const std::filesystem::path& path, std::size_t limit)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::unexpected(notFound(path, errno));
    }
    if (auto refused = notAFile(path, status.st_mode)) {
        return std::unexpected(std::move(*refused));
    }
    if (status.st_size == 0) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::FILE_IS_EMPTY, "file is empty: '{0}'", path.string()));
    }
    const OpenFile file(path);
    if (file.descriptor < 0) {
        return std::unexpected(openFailure(path, errno));
    }
    // What was opened decides: the path may name another node by now.
    if (::fstat(file.descriptor, &status) != 0) {
        return std::unexpected(readFailure(path, std::strerror(errno)));
    }
    if (auto refused = notAFile(path, status.st_mode)) {
        return std::unexpected(std::move(*refused));
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    std::string content(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t piece = std::min(READ_PIECE, content.size() - done);
        const ssize_t arrived = ::read(file.descriptor, content.data() + done, piece);
        if (arrived < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(readFailure(path, std::strerror(errno)));
        }
        if (arrived == 0) {
            // No system error: the file became shorter while it was read.
            return std::unexpected(readFailure(path, "the file ended before its size said"));
        }
        done += static_cast<std::size_t>(arrived);
    }
    return content;
}

std::expected<std::string, ErrorObject> readWhole(const std::filesystem::path& path)
{
    return readBeginning(path, std::numeric_limits<std::size_t>::max());
}

std::optional<ErrorObject> deviceRefusal(const std::filesystem::path& path, mode_t mode)
{
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return refusal(path, mode);
    }
    return std::nullopt;
}

} // namespace FileInput
