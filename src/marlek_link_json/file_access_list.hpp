#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The POSIX access control list of a file (its extended attribute
// system.posix_acl_access), for the file that replaces it to take over, as
// `cp -p` does: the replacing file is a new one, which would otherwise have
// the mode alone, or a list inherited from its folder's default list.
class FileAccessList {
public:
    // A file without a list of its own, or on a file system without lists.
    FileAccessList() = default;

    // The list of the file open at `node` (a descriptor of any kind, O_PATH
    // too), read from that file whatever its name has become.
    static FileAccessList of(int node);

    // Gives the file open at `descriptor`, which this process made to
    // replace the file read, `mode` (the replaced file's, with its set-ID
    // bits as they may stay) and this list, or no list where the replaced
    // file had none. Where that cannot be done (the list is refused, cannot
    // be read, or an inherited one cannot be taken away), the file gets a
    // mode that opens it to no one the old file kept out.
    void giveTo(int descriptor, mode_t mode) const;

    // `mode` narrowed to what every entry of the list `attribute` (the
    // attribute's bytes) allows, for a file without the list: the owner as
    // its entry says, the group and the others no more than the group's and
    // the others' entries, the mask, and every named user's and named
    // group's entry allow, since without the list those users fall into the
    // group's or the others' class. Owner bits alone for a list that cannot
    // be read.
    static mode_t narrowed(mode_t mode, std::string_view attribute);

private:
    enum class Kind { None, Listed, Unreadable };

    Kind kind = Kind::None;
    std::string attribute;
};
