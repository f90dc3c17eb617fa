/*
 * Tells whether this process holds a file open by matching its device and inode against what stat
 * finds behind each entry of /proc/self/fd.
 */
#include "support/held_open.hpp"

#include <sys/stat.h>

bool heldOpen(const std::filesystem::path& file)
{
    struct stat wanted {};
    if (::stat(file.c_str(), &wanted) != 0) {
        // A file that cannot be stat-ed counts as not held.
        return false;
    }
    // std::filesystem::equivalent does not compare FIFOs.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat held {};
        if (::stat(entry.path().c_str(), &held) == 0 && held.st_dev == wanted.st_dev &&
            held.st_ino == wanted.st_ino) {
            return true;
        }
    }
    return false;
}
