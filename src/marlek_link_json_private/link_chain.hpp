#pragma once
// The node a path names for a save, found by following its symbolic links by
// their text, except the links of /proc: those name open files (a pipe, a
// deleted file, a terminal), which only the system can follow.

#include <filesystem>
#include <optional>

namespace LinkChain {

struct End {
    std::filesystem::path path;
    // `path` is a link of /proc, to be opened as the system resolves it.
    bool systemLink = false;
};

// Follows `path` while it is a symbolic link. A relative link is taken
// relative to the folder that holds the link, as the system takes it; the
// path is not normalised, since ".." after a linked folder leads elsewhere
// than the text suggests. Nothing, with errno set, on a loop or a link that
// cannot be read.
std::optional<End> follow(std::filesystem::path path);

// The descriptor of this process that a link of /proc names
// (/proc/self/fd/N and the same through /proc/<pid>, /proc/thread-self or
// /dev/fd); nothing for any other link.
std::optional<int> ownDescriptor(const std::filesystem::path& link);

} // namespace LinkChain
