#include "marlek_link_json_private/save_place.hpp"

#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json_private/missing_folders.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace SavePlace {

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;

constexpr int LOOK = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// One name of the path still to be looked up, with the path as given up to
// it where it is one of the given path's own names (not a link's).
struct Step {
    std::string name;
    std::optional<std::filesystem::path> given;
};

// The names of `text`; a trailing slash asks for a folder, as "." does.
std::deque<Step> stepsOf(std::string_view text, bool given)
{
    std::deque<Step> steps;
    std::filesystem::path prefix = !text.empty() && text.front() == '/' ? "/" : "";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('/', at), text.size());
        if (end > at) {
            std::string name(text.substr(at, end - at));
            prefix /= name;
            steps.push_back(Step{std::move(name), given ? std::optional(prefix) : std::nullopt});
        }
        at = end + 1;
    }
    if (!text.empty() && text.back() == '/') {
        steps.push_back(Step{".", std::nullopt});
    }
    return steps;
}

std::string descriptorLink(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool inProc(int folder)
{
    struct statfs system {};
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::optional<int> number(std::string_view text)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The text a symbolic link open at `link` holds; nothing, with errno set,
// when it cannot be read.
std::optional<std::string> linkText(int link)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The descriptor of this process that the link `name` of the /proc folder
// open at `folder` names: the folder is /proc/<pid>/fd or
// /proc/<pid>/task/<tid>/fd of this process.
std::optional<int> ownDescriptor(int folder, const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink(descriptorLink(folder), error);
    if (error || path.filename() != "fd") {
        return std::nullopt;
    }
    std::filesystem::path process = path.parent_path();
    if (process.parent_path().filename() == "task") {
        process = process.parent_path().parent_path();
    }
    if (process.parent_path() != "/proc" || number(process.filename().string()) != ::getpid()) {
        return std::nullopt;
    }
    return number(name);
}

// Whether a node owned by `owner` may be followed or written in the folder
// whose status is `folder`: anywhere but in a sticky folder that every user
// may write, only the effective user's or the folder's owner's.
bool trusted(const struct stat& folder, uid_t owner)
{
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || owner == ::geteuid() || owner == folder.st_uid;
}

const char* kindOf(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return "link";
    }
    if (S_ISFIFO(mode)) {
        return "FIFO";
    }
    return S_ISREG(mode) ? "file" : "node";
}

Failure refused(const std::filesystem::path& shown, mode_t mode)
{
    return Failure{EACCES,
                   mfmt::format("{}: the {} '{}' is in a sticky folder that every user may write, and neither this "
                                "user nor the folder's owner owns it",
                                std::strerror(EACCES), kindOf(mode), shown.string()),
                   {}};
}

Failure systemFailure(int error)
{
    return Failure{error, {}, {}};
}

} // namespace

std::expected<Place, Failure> find(const std::filesystem::path& path, MissingFolders* folders)
{
    const std::string& text = path.native();
    const bool absolute = text.front() == '/';
    OwnedDescriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return std::unexpected(systemFailure(errno));
    }
    std::filesystem::path shown = absolute ? "/" : "";
    std::deque<Step> steps = stepsOf(text, true);
    if (steps.empty()) {
        steps.push_back(Step{".", std::nullopt});
    }
    int links = 0;
    while (!steps.empty()) {
        Step step = std::move(steps.front());
        steps.pop_front();
        const bool last = steps.empty();
        if (step.name == "." || step.name == "..") {
            if (last) {
                return std::unexpected(systemFailure(EISDIR));
            }
            if (step.name == "..") {
                folder = OwnedDescriptor(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.valid()) {
                    return std::unexpected(systemFailure(errno));
                }
            }
            shown /= step.name;
            continue;
        }
        struct stat folderStatus {};
        if (::fstat(folder.get(), &folderStatus) != 0) {
            return std::unexpected(systemFailure(errno));
        }
        const std::filesystem::path here = shown / step.name;
        OwnedDescriptor node(::openat(folder.get(), step.name.c_str(), LOOK));
        if (!node.valid() && errno == ENOENT && !last && step.given && folders != nullptr) {
            if (const int error = folders->make(folder.get(), step.name); error != 0) {
                return std::unexpected(Failure{error, {}, *step.given});
            }
            node = OwnedDescriptor(::openat(folder.get(), step.name.c_str(), LOOK));
        }
        if (!node.valid()) {
            if (errno == ENOENT && last) {
                return Place{std::move(folder), std::move(step.name), here, {}, {}, false, std::nullopt};
            }
            return std::unexpected(systemFailure(errno));
        }
        struct stat status {};
        if (::fstat(node.get(), &status) != 0) {
            return std::unexpected(systemFailure(errno));
        }
        if (S_ISLNK(status.st_mode) && inProc(folder.get())) {
            if (last) {
                std::optional<int> own = ownDescriptor(folder.get(), step.name);
                return Place{std::move(folder), std::move(step.name), here, std::move(node), status, true, own};
            }
            folder = OwnedDescriptor(::openat(folder.get(), step.name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder.valid()) {
                return std::unexpected(systemFailure(errno));
            }
            shown = here;
            continue;
        }
        // A folder is entered whoever owns it, as the system's protection
        // has it: what a folder holds, not the folder, is its owner's to swap.
        if (!S_ISDIR(status.st_mode) && !trusted(folderStatus, status.st_uid)) {
            return std::unexpected(refused(here, status.st_mode));
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > MAX_LINKS) {
                return std::unexpected(systemFailure(ELOOP));
            }
            const std::optional<std::string> target = linkText(node.get());
            if (!target) {
                return std::unexpected(systemFailure(errno));
            }
            if (target->empty()) {
                return std::unexpected(systemFailure(ENOENT));
            }
            std::deque<Step> followed = stepsOf(*target, false);
            steps.insert(steps.begin(), followed.begin(), followed.end());
            if (target->front() == '/') {
                folder = OwnedDescriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.valid()) {
                    return std::unexpected(systemFailure(errno));
                }
                shown = "/";
            }
            if (steps.empty()) {
                steps.push_back(Step{".", std::nullopt});
            }
            continue;
        }
        if (last) {
            return Place{std::move(folder), std::move(step.name), here, std::move(node), status, false, std::nullopt};
        }
        if (!S_ISDIR(status.st_mode)) {
            return std::unexpected(systemFailure(ENOTDIR));
        }
        folder = std::move(node);
        shown = here;
    }
    // Not reached: the last step returns.
    return std::unexpected(systemFailure(EINVAL));
}

std::string opening(const Place& place)
{
    std::string link = descriptorLink(place.node.get());
    if (::access("/proc/self/fd", F_OK) == 0) {
        return link;
    }
    return place.shown.string();
}

} // namespace SavePlace
