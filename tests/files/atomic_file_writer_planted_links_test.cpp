#include "atomic_save.hpp"
#include "child_process.hpp"
#include "file_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace file_test;

// In a sticky folder that every user may write, any user may plant a link
// under a name that another will save to. The save follows a link there
// only when the saving user or the folder's owner owns it, as the system's
// protection of such links does, also where the system's setting is off.
TEST(AtomicFileWriterPlantedLinks, ALinkInAFolderForAllIsFollowedOnlyWhenItsOwnerIsTrusted)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make links of other users and become them (root)";
    }
    constexpr uid_t ROOT = 0;
    constexpr uid_t OTHER = 4242;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool asNobody;
        // Saved through a link of an ordinary folder that leads to the link.
        bool throughLink;
        bool followed;
    };
    const std::vector<Case> cases{
        {"planted by a user", 01777, ROOT, NOBODY, false, false, false},
        {"planted, reached through another link", 01777, ROOT, NOBODY, false, true, false},
        {"planted for a user", 01777, ROOT, OTHER, true, false, false},
        {"the saving user's own", 01777, ROOT, ROOT, false, false, true},
        {"the user's own, saved by the user", 01777, ROOT, NOBODY, true, false, true},
        {"the folder owner's", 01777, NOBODY, NOBODY, false, false, true},
        {"in a folder for all without the sticky bit", 0777, ROOT, NOBODY, false, false, true},
        {"in a sticky folder not for all", 01775, ROOT, NOBODY, false, false, true},
    };
    for (const auto& [name, folderMode, folderOwner, linkOwner, asNobody, throughLink, followed] : cases) {
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        // A file that nobody and root may replace, and that neither may lose.
        const auto kept = folder / "kept";
        ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(kept.c_str(), 0777), 0);
        const auto target = kept / "target";
        writeFile(target, "old");
        ASSERT_EQ(::chown(target.c_str(), NOBODY, NOGROUP), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const auto shared = folder / "shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), folderOwner, folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), folderMode), 0);
        const auto link = shared / "report.xml";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), linkOwner, linkOwner), 0);
        const auto saved = throughLink ? folder / "entry" : link;
        if (throughLink) {
            ASSERT_EQ(::symlink(link.c_str(), saved.c_str()), 0);
        }

        const std::string report = inChildProcess([&]() -> std::string {
            if (asNobody && !becomeNobody()) {
                return "could not become nobody";
            }
            return textOf(save(saved, "new"));
        });
        if (followed) {
            EXPECT_EQ(report, "no error occoured") << name;
            EXPECT_EQ(readFile(target), "new") << name;
        } else {
            EXPECT_EQ(report, "file '" + saved.string() + "' could not be opened: Permission denied: the link '"
                                  + link.string()
                                  + "' is in a sticky folder that every user may write, and neither this user nor "
                                    "the folder's owner owns it")
                << name;
            EXPECT_EQ(readFile(target), "old") << name;
        }
        EXPECT_EQ(std::filesystem::read_symlink(link), target) << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1) << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept), {}), 1) << name;
    }
}
