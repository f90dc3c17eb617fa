#pragma once
// Where a save's path leads, found one step at a time from the descriptors
// of the folders on the way, never by the path's name again: a folder or a
// link that another user swaps in meanwhile cannot lead the save elsewhere.
//
// Each symbolic link on the way, a folder of the path as well as its end,
// is followed by its text, relative to the folder that holds it, as the
// system would follow it; ".." after a linked folder leads to that folder's
// own parent, as with the system. A link of /proc (/proc/self,
// /dev/stdout's /proc/self/fd/1) names an open file or a process, not a
// path: the system follows it.
//
// In a sticky folder that every user may write (/tmp, a shared folder of
// the lab), any user may plant a link or a file under a name that another
// user saves to. There a link is followed, and an existing node at the
// path's end is written, only when it belongs to the effective user or to
// the folder's owner, as the system's protection of such links, files and
// FIFOs does (fs.protected_symlinks, fs.protected_regular,
// fs.protected_fifos), whatever those settings: another is refused with
// EACCES and a text saying why.

#include "marlek_link_json_private/owned_descriptor.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

class MissingFolders;

namespace SavePlace {

struct Place {
    // The folder that holds the node, or where it is to be made (O_PATH).
    OwnedDescriptor folder;
    // The node's name in the folder.
    std::string name;
    // The path by which the node was reached, for messages.
    std::filesystem::path shown;
    // The node itself (O_PATH, not followed); none where the name is free.
    OwnedDescriptor node;
    // The node's status, where there is one.
    struct stat status {};
    // The node is a link of /proc, to be opened as the system follows it.
    bool systemLink = false;
    // For such a link, the descriptor of this process that it names, if
    // it names one.
    std::optional<int> ownDescriptor;
};

struct Failure {
    // The system's error; EACCES for a refusal of the rule above.
    int error = 0;
    // For a refusal, the text that says why, in place of the system's.
    std::string refusal;
    // For a folder that could not be made, its path as given.
    std::filesystem::path folderNotMade;
};

// Follows `path` (not empty) to its end. Where `folders` is given, the
// folders of the path as given that do not exist are made there (not those
// that a link's text names), and removed again unless it keeps them.
std::expected<Place, Failure> find(const std::filesystem::path& path, MissingFolders* folders);

// A path that opens the node itself, wherever its name has gone meanwhile
// (through /proc), or by its name where the system has no /proc.
std::string opening(const Place& place);

} // namespace SavePlace
