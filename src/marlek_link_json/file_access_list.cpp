#include "marlek_link_json/file_access_list.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr const char* ACCESS_LIST = "system.posix_acl_access";
constexpr mode_t ALL = 07;

// A file system without lists says so in either of these ways.
bool noList(int error)
{
    return error == ENODATA || error == EOPNOTSUPP;
}

// Without a list, the mode's group bits grant what they say to the group
// alone. A list that the file inherited from its folder and that cannot be
// taken away would make them its mask, which grants them to every user and
// group the list names too: the group bits are then dropped.
void giveModeWithoutList(int descriptor, mode_t mode)
{
    if (::fremovexattr(descriptor, ACCESS_LIST) != 0 && !noList(errno)) {
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(descriptor, mode);
}

} // namespace

FileAccessList FileAccessList::of(int node)
{
    // An O_PATH descriptor has no attributes to read; its link in /proc
    // leads to the file itself.
    const std::string path = "/proc/self/fd/" + std::to_string(node);
    FileAccessList list;
    for (;;) {
        const ssize_t size = ::getxattr(path.c_str(), ACCESS_LIST, nullptr, 0);
        if (size < 0) {
            list.kind = noList(errno) ? Kind::None : Kind::Unreadable;
            return list;
        }
        list.attribute.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(path.c_str(), ACCESS_LIST, list.attribute.data(), list.attribute.size());
        if (got >= 0) {
            list.attribute.resize(static_cast<std::size_t>(got));
            list.kind = Kind::Listed;
            return list;
        }
        // The list grew in between: asked again.
        if (errno != ERANGE) {
            list.kind = noList(errno) ? Kind::None : Kind::Unreadable;
            return list;
        }
    }
}

void FileAccessList::giveTo(int descriptor, mode_t mode) const
{
    switch (kind) {
    case Kind::None:
        giveModeWithoutList(descriptor, mode);
        return;
    case Kind::Listed:
        // The list sets the permission bits; the mode brings the set-ID bits.
        ::fchmod(descriptor, mode);
        if (::fsetxattr(descriptor, ACCESS_LIST, attribute.data(), attribute.size(), 0) != 0) {
            giveModeWithoutList(descriptor, narrowed(mode, attribute));
        }
        return;
    case Kind::Unreadable:
        giveModeWithoutList(descriptor, narrowed(mode, {}));
        return;
    }
}

mode_t FileAccessList::narrowed(mode_t mode, std::string_view attribute)
{
    const mode_t ownerOnly = mode & static_cast<mode_t>(07000 | S_IRWXU);
    const auto read32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, attribute.data() + at, sizeof value);
        return le32toh(value);
    };
    const auto read16 = [&](std::size_t at) {
        std::uint16_t value = 0;
        std::memcpy(&value, attribute.data() + at, sizeof value);
        return le16toh(value);
    };
    constexpr std::size_t header = sizeof(posix_acl_xattr_header);
    constexpr std::size_t entry = sizeof(posix_acl_xattr_entry);
    if (attribute.size() < header || (attribute.size() - header) % entry != 0
        || read32(0) != POSIX_ACL_XATTR_VERSION) {
        return ownerOnly;
    }
    mode_t owner = 0;
    mode_t group = 0;
    mode_t others = 0;
    mode_t mask = ALL;
    mode_t namedUsers = ALL;
    mode_t namedGroups = ALL;
    for (std::size_t at = header; at < attribute.size(); at += entry) {
        const mode_t permissions = read16(at + offsetof(posix_acl_xattr_entry, e_perm)) & ALL;
        switch (read16(at + offsetof(posix_acl_xattr_entry, e_tag))) {
        case ACL_USER_OBJ:
            owner = permissions;
            break;
        case ACL_USER:
            namedUsers &= permissions;
            break;
        case ACL_GROUP_OBJ:
            group = permissions;
            break;
        case ACL_GROUP:
            namedGroups &= permissions;
            break;
        case ACL_MASK:
            mask = permissions;
            break;
        case ACL_OTHER:
            others = permissions;
            break;
        default:
            return ownerOnly;
        }
    }
    // What a named entry grants is bounded by the mask.
    namedUsers &= mask;
    namedGroups &= mask;
    return (mode & 07000) | (owner << 6) | ((group & mask & namedUsers) << 3) | (others & namedUsers & namedGroups);
}
