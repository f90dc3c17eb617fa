/*
 * Follows a chain of symbolic links one at a time. It stops at the first path that is not a link
 * or cannot be examined, at a link on the proc filesystem, or after MAX_LINKS links. A link owned
 * by another user, in a sticky, world-writable folder owned by someone else, stops it with EACCES.
 * ownDescriptor returns the number of one of this process's own descriptors under /proc.
 */
#include "marlek_link_json_private/link_chain.hpp"

#include <cerrno>
#include <charconv>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace LinkChain {

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;

// The text a symbolic link holds; nothing, with errno set, when it cannot be
// read.
std::optional<std::string> linkText(const std::filesystem::path& link)
{
    std::vector<char> buffer(256);
    for (;;) {
        // readlink writes no terminating null and cuts a longer target short. A length that fills
        // the buffer may be cut, so the buffer is doubled (256, 512, ...) and read again.
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool inProc(const std::filesystem::path& link)
{
    const std::filesystem::path parent = link.parent_path();
    struct statfs system {};
    return ::statfs(parent.empty() ? "." : parent.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::optional<int> number(const std::string& text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, trailing characters and overflow; from_chars accepts a minus sign for
    // int, so the sign check turns away "-1".
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Whether the link, whose status is `link`, may be followed from the folder
// that holds it. A folder that cannot be examined counts as shared.
bool mayFollow(const std::filesystem::path& path, const struct stat& link)
{
    if (link.st_uid == ::geteuid()) {
        return true;
    }
    const std::filesystem::path parent = path.parent_path();
    struct stat folder {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) {
        return false;
    }
    // Both bits are needed. A folder of mode 1777 owned by root refuses a link of another user;
    // mode 0777 without the sticky bit allows it.
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == link.st_uid;
}

} // namespace

std::expected<End, Failure> follow(std::filesystem::path path)
{
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return End{path, false};
        }
        if (inProc(path)) {
            return End{path, true};
        }
        // Checked after inProc, so a chain that ends in proc still resolves. At 40, forty links
        // have been followed and the next one is refused.
        if (links == MAX_LINKS) {
            return std::unexpected(Failure{ELOOP, {}});
        }
        if (!mayFollow(path, status)) {
            return std::unexpected(Failure{EACCES, path});
        }
        const std::optional<std::string> text = linkText(path);
        if (!text) {
            return std::unexpected(Failure{errno, {}});
        }
        const std::filesystem::path next(*text);
        // A relative target is resolved against the folder that holds the link.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

std::optional<int> ownDescriptor(const std::filesystem::path& link)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(link.parent_path(), error);
    if (error || folder.filename() != "fd") {
        return std::nullopt;
    }
    // /proc/<pid>/fd or /proc/<pid>/task/<tid>/fd, once /proc/self is resolved.
    std::filesystem::path process = folder.parent_path();
    if (process.parent_path().filename() == "task") {
        process = process.parent_path().parent_path();
    }
    // For /proc/self/fd/7 in process 1234, the folder resolves to /proc/1234/fd and 7 is returned.
    if (process.parent_path() != "/proc" || number(process.filename().string()) != ::getpid()) {
        return std::nullopt;
    }
    return number(link.filename().string());
}

} // namespace LinkChain
