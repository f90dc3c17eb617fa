#include "marlek_link_json/file_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace FileInput {

namespace {

// Larger files are read in pieces of this size, so no single call has to
// move more than the system is sure to move at once.
constexpr std::size_t READ_PIECE = 1073741824;

// Closes the descriptor when the reading ends, however it ends.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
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
std::expected<std::uintmax_t, ErrorObject> sizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '{0}'", path.string()));
    }
    if (error) {
        return std::unexpected(
            ErrorObject(ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '{0}': {1}", path.string(), error.message()));
    }
    return size;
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
    const auto size = sizeOf(path);
    if (!size) {
        return std::unexpected(size.error());
    }
    if (*size == 0) {
        return std::unexpected(ErrorObject(ErrorCodeEnum::FILE_IS_EMPTY, "file is empty: '{0}'", path.string()));
    }
    const OpenFile file(path);
    if (file.descriptor < 0) {
        return std::unexpected(openFailure(path, errno));
    }
    std::string content(static_cast<std::size_t>(std::min<std::uintmax_t>(*size, limit)), '\0');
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

} // namespace FileInput
