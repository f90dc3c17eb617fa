#pragma once
// The node a path names for a save, found by following its symbolic links by
// their text, except the links of /proc: those name open files (a pipe, a
// deleted file, a terminal), which only the system can follow.

#include <expected>
#include <filesystem>
#include <optional>

namespace LinkChain {

struct End {
    std::filesystem::path path;
    // `path` is a link of /proc, to be opened as the system resolves it.
    bool systemLink = false;
};

// Why a chain was not followed to its end: the system's error, and for a
// link that the protection of shared folders refuses (see follow), that
// link, with EACCES as the system gives it.
struct Failure {
    int error = 0;
    std::filesystem::path refusedLink;
};

// Follows `path` while it is a symbolic link. A relative link is taken
// relative to the folder that holds the link, as the system takes it; the
// path is not normalised, since ".." after a linked folder leads elsewhere
// than the text suggests. Fails on a loop or a link that cannot be read.
//
// In a sticky folder that every user may write (/tmp, a shared folder of
// the lab), a link is followed only when it belongs to the effective user
// or to the folder's owner, as the system's protection of such links does
// (fs.protected_symlinks), whatever that setting: any user may plant a link
// there, which would otherwise lead the save onto a file of their choosing.
std::expected<End, Failure> follow(std::filesystem::path path);

// The descriptor of this process that a link of /proc names
// (/proc/self/fd/N and the same through /proc/<pid>, /proc/thread-self or
// /dev/fd); nothing for any other link.
std::optional<int> ownDescriptor(const std::filesystem::path& link);

} // namespace LinkChain
