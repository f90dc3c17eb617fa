/*
 * Checks that AtomicFileWriter keeps a replaced file's POSIX access control list. The first test
 * sets up a root-owned file, optionally with a list and a folder default list, and saves it in a
 * child process, with some system calls refused in some cases. It then compares the list, and
 * which of three users may open the file, before and after the save. The second test checks
 * FileAccessList::narrowed, the mode used where the list cannot be set. Lists are built as raw
 * attribute bytes, and access is probed by a child process that becomes each user and tries to
 * open the file.
 */
#include "child_process.hpp"
#include "file_test_support.hpp"
#include "refused_calls.hpp"
#include "unnamed_files_refused.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"
#include "marlek_link_json/file_access_list.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace file_test;

// A save that replaces a file keeps who may open it: the old file's access
// control list, or none where it had none, also in a folder whose default
// list the new file would inherit; where the system refuses that, the new
// file is opened to no one the old one kept out.

namespace {

constexpr gid_t SHARED_GROUP = 100;
constexpr const char* ACCESS = "system.posix_acl_access";
constexpr const char* DEFAULT = "system.posix_acl_default";

struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    // Entries for the owner, owning group, mask and others carry ACL_UNDEFINED_ID; only named
    // users and groups set an id.
    std::uint32_t id = ACL_UNDEFINED_ID;
};

// A list as the attribute holds it; the entries in the system's order.
std::string listOf(std::initializer_list<Entry> entries)
{
    // The layout is a 32-bit little-endian version, then 8 bytes per entry: a 16-bit tag, 16-bit
    // permissions and a 32-bit id. NAMES_NOBODY's five entries take 4 + 5 * 8 = 44 bytes.
    std::string bytes;
    const auto append = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(htole32(POSIX_ACL_XATTR_VERSION));
    for (const Entry& entry : entries) {
        append(htole16(entry.tag));
        append(htole16(entry.permissions));
        append(htole32(entry.id));
    }
    return bytes;
}

// Lets one named user read, and keeps the file's group out.
const std::string NAMES_NOBODY = listOf({{ACL_USER_OBJ, 6}, {ACL_USER, 4, NOBODY}, {ACL_GROUP_OBJ, 0},
                                         {ACL_MASK, 4}, {ACL_OTHER, 0}});
// What a folder passes on to the files made in it: nobody may read and write.
const std::string FOLDER_DEFAULT = listOf({{ACL_USER_OBJ, 7}, {ACL_USER, 6, NOBODY}, {ACL_GROUP_OBJ, 5},
                                           {ACL_MASK, 7}, {ACL_OTHER, 5}});

std::optional<std::string> attributeOf(const std::filesystem::path& path, const char* name)
{
    // 1024 bytes hold the header plus 127 entries; a longer list makes lgetxattr fail with ERANGE
    // and reads as absent.
    std::string bytes(1024, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
    // A missing attribute and any other failure both give nullopt.
    if (size < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

struct Reader {
    const char* name;
    uid_t user;
    gid_t group;
};
// Nobody, whom the lists name; a member of the file's group; someone else.
const Reader READERS[] = {{"nobody", NOBODY, NOGROUP}, {"member", 4242, SHARED_GROUP}, {"stranger", 4243, 4243}};

// Which of READERS may open the file for reading, one bit each.
unsigned readersOf(const std::filesystem::path& path)
{
    unsigned readers = 0;
    for (unsigned index = 0; index < std::size(READERS); ++index) {
        const Reader& reader = READERS[index];
        const std::string report = inChildProcess([&]() -> std::string {
            // setgroups first drops root's extra groups, and setgid comes before setuid, because
            // once setuid has run the process may no longer change its group.
            if (::setgroups(0, nullptr) != 0 || ::setgid(reader.group) != 0 || ::setuid(reader.user) != 0) {
                return "could not become " + std::string(reader.name);
            }
            const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (opened < 0) {
                // A refused open returns an empty string; like the failure text above, it does not
                // count as read.
                return "";
            }
            ::close(opened);
            return "read";
        });
        // The bit index follows READERS: nobody is 1, member 2, stranger 4. With mode 0640 and
        // NAMES_NOBODY, only nobody reads (via its entry 4 and mask 4), giving 1.
        readers |= report == "read" ? 1U << index : 0U;
    }
    return readers;
}

std::string namesOf(unsigned readers)
{
    std::string names;
    for (unsigned index = 0; index < std::size(READERS); ++index) {
        if ((readers & (1U << index)) != 0) {
            // For example, 3 gives "nobody,member" and 0 gives "no one".
            names += std::string(names.empty() ? "" : ",") + READERS[index].name;
        }
    }
    return names.empty() ? "no one" : names;
}

} // namespace

TEST(AtomicFileWriterAccessList, TheReplacingFileLetsInNoOneTheOldKeptOut)
{
    // Changing a file's owner and becoming another user both need this.
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make files of other users and become them (root)";
    }
    struct Case {
        const char* name;
        bool folderDefault;
        bool fileList;
        // The system calls refused to the save.
        std::vector<long> refused;
        bool unnamedRefused = false;
    };
    const std::vector<Case> cases{
        {"a file with a list", false, true, {}},
        {"a file with a list, without unnamed files", false, true, {}, true},
        {"a file without a list in a folder with a default list", true, false, {}},
        {"the same without unnamed files", true, false, {}, true},
        {"a file with a list in a folder with a default list", true, true, {}},
        {"a list the system refuses", false, true, {SYS_fsetxattr}},
        {"a list refused, and an inherited one kept", true, true, {SYS_fsetxattr, SYS_fremovexattr}},
        {"an inherited list that cannot be taken away", true, false, {SYS_fremovexattr}},
    };
    for (const auto& [name, folderDefault, fileList, refused, unnamedRefused] : cases) {
        TempFolder folder;
        // 0755 lets every reader enter the folder, so only the file's own mode and list decide who
        // reads.
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const auto path = folder / "report.xml";
        writeFile(path, "old");
        // With owner root, group SHARED_GROUP and mode 0640, member reads while nobody and
        // stranger do not, as long as no list is set.
        ASSERT_EQ(::chown(path.c_str(), 0, SHARED_GROUP), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (fileList && ::setxattr(path.c_str(), ACCESS, NAMES_NOBODY.data(), NAMES_NOBODY.size(), 0) != 0) {
            GTEST_SKIP() << "the temporary folder's file system keeps no access lists: " << std::strerror(errno);
        }
        if (folderDefault) {
            // The default is set after the old file exists, so only a file the save creates
            // inherits FOLDER_DEFAULT; that list lets nobody, member and stranger all read.
            ASSERT_EQ(::setxattr(folder.path().c_str(), DEFAULT, FOLDER_DEFAULT.data(), FOLDER_DEFAULT.size(), 0), 0);
        }
        const std::optional<std::string> listBefore = attributeOf(path, ACCESS);
        const unsigned readersBefore = readersOf(path);

        // The save runs in a child process so that refused calls and refused unnamed files stay in
        // that process and leave the test's own calls alone.
        const std::string report = inChildProcess([&]() -> std::string {
            if (unnamedRefused && !refuseUnnamedFiles()) {
                return "could not refuse unnamed files";
            }
            if (!refused.empty() && !refuseCalls(refused, EPERM)) {
                return "could not refuse system calls";
            }
            AtomicFileWriter writer(path);
            ErrorObject saved = writer.open();
            // commit runs only after a successful open; the text of any error becomes the report,
            // so the assertion shows it.
            if (saved == ErrorObject()) {
                saved = writer.commit("new", 3);
            }
            return saved == ErrorObject() ? "" : textOf(saved);
        });
        ASSERT_EQ(report, "") << name;
        ASSERT_EQ(readFile(path), "new") << name;
        const unsigned readersAfter = readersOf(path);
        // When nothing is refused, the exact list and set of readers must match. When calls are
        // refused, only new readers count: before 1 and after 2 gives 2 & ~1 = 2, which fails.
        if (refused.empty()) {
            EXPECT_EQ(attributeOf(path, ACCESS), listBefore) << name;
            EXPECT_EQ(namesOf(readersAfter), namesOf(readersBefore)) << name;
        } else {
            EXPECT_EQ(readersAfter & ~readersBefore, 0U)
                << name << ": " << namesOf(readersAfter) << " read it, before only " << namesOf(readersBefore);
        }
    }
}

// Where the list cannot be given, the mode grants the group and the others
// no more than every entry they might have been met by.
TEST(AtomicFileWriterAccessList, ModesWithoutTheListGrantNoMoreThanItsEntries)
{
    struct Case {
        const char* name;
        mode_t mode;
        std::string list;
        mode_t narrowed;
    };
    // For example, 0640 with the group entry 0 becomes 0600. A named group with 0 clears the
    // others' read in 0644, giving 0640. A mask of 4 already matches the group bits of 0740. Lists
    // that are empty, of another version, or cut short keep only the owner's bits.
    const std::vector<Case> cases{
        {"a named reader, the group kept out", 0640, NAMES_NOBODY, 0600},
        {"a named user kept out of what the others read", 0644,
         listOf({{ACL_USER_OBJ, 6}, {ACL_USER, 0, NOBODY}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 4}, {ACL_OTHER, 4}}), 0600},
        {"a named group kept out of what the others read", 0644,
         listOf({{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, 4}, {ACL_GROUP, 0, 7}, {ACL_MASK, 4}, {ACL_OTHER, 4}}), 0640},
        {"the mask narrows the group", 0740,
         listOf({{ACL_USER_OBJ, 7}, {ACL_USER, 7, NOBODY}, {ACL_GROUP_OBJ, 7}, {ACL_MASK, 4}, {ACL_OTHER, 0}}), 0740},
        {"set-ID bits stay", 06750,
         listOf({{ACL_USER_OBJ, 7}, {ACL_USER, 5, NOBODY}, {ACL_GROUP_OBJ, 5}, {ACL_MASK, 5}, {ACL_OTHER, 0}}), 06750},
        {"a list that cannot be read", 0664, "", 0600},
        {"a list of another version", 0664, std::string("\x01\0\0\0", 4), 0600},
        {"a list cut short", 0664, NAMES_NOBODY.substr(0, NAMES_NOBODY.size() - 1), 0600},
    };
    for (const auto& [name, mode, list, narrowed] : cases) {
        // narrowed is pure computation, so this test needs neither root nor a file system with
        // lists.
        EXPECT_EQ(FileAccessList::narrowed(mode, list), narrowed) << name;
    }
}
