/*
 * Makes a save's missing folders and records each with a duplicate of its parent's descriptor;
 * destruction removes what keep has not cleared, innermost first.
 */
#include "marlek_link_json_private/missing_folders.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

MissingFolders::~MissingFolders()
{
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        ::unlinkat(folder->parent.get(), folder->name.c_str(), AT_REMOVEDIR);
    }
}

int MissingFolders::make(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0777) != 0) {
        // A folder that already exists counts as made but is not recorded, so it is never removed.
        return errno == EEXIST ? 0 : errno;
    }
    OwnedDescriptor held(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    if (held.valid()) {
        made.push_back(Made{std::move(held), name});
    }
    return 0;
}
