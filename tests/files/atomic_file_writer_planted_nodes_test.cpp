#include "atomic_save.hpp"
#include "child_process.hpp"
#include "file_test_support.hpp"

#include "marlek_link_json_private/replacing_save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace file_test;

// In a sticky folder that every user may write, any user may plant a link
// as a folder of the path another user saves to, or a file or a FIFO under
// the name itself. The save refuses what a user other than the saving one
// and the folder's owner planted there, whatever the system's own settings
// for such folders, and touches nothing behind it.

namespace {

constexpr uid_t ROOT = 0;

std::string reason(const char* kind, const std::filesystem::path& planted)
{
    return std::string("Permission denied: the ") + kind + " '" + planted.string()
           + "' is in a sticky folder that every user may write, and neither this user nor the folder's owner owns it";
}

std::string refusal(const std::filesystem::path& saved, const char* kind, const std::filesystem::path& planted)
{
    return "file '" + saved.string() + "' could not be opened: " + reason(kind, planted);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ownerOf(const std::filesystem::path& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return std::to_string(status.st_uid);
}

// A folder only root may enter, holding root's file conf.xml, and a sticky
// folder for all, owned by `sharedOwner`.
class Folders {
public:
    explicit Folders(uid_t sharedOwner, mode_t sharedMode = 01777)
    {
        EXPECT_EQ(::chmod(base.path().c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(rootOnly.c_str(), 0700), 0);
        writeFile(rootOnly / "conf.xml", "root's");
        EXPECT_EQ(::chmod((rootOnly / "conf.xml").c_str(), 0600), 0);
        EXPECT_EQ(::mkdir(shared.c_str(), 0700), 0);
        EXPECT_EQ(::chown(shared.c_str(), sharedOwner, sharedOwner), 0);
        EXPECT_EQ(::chmod(shared.c_str(), sharedMode), 0);
    }

    TempFolder base;
    const std::filesystem::path rootOnly = base / "root-only";
    const std::filesystem::path shared = base / "shared";
};

} // namespace

// shared/reports, a link to the folder only root may enter: a save of
// shared/reports/conf.xml would replace root's file, one of
// shared/reports/new.xml would make a file there, and one into a new folder
// below it would make the folder there.
TEST(AtomicFileWriterPlantedNodes, ALinkPlantedAsAFolderOfThePathIsNotFollowed)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make links of other users (root)";
    }
    struct Case {
        const char* name;
        uid_t linkOwner;
        bool followed;
    };
    const std::vector<Case> cases{
        {"planted by another user", NOBODY, false},
        {"the saving user's own", ROOT, true},
    };
    const std::vector<std::string> saved{"conf.xml", "new.xml", "made/new.xml"};
    for (const auto& [name, linkOwner, followed] : cases) {
        for (const std::string& file : saved) {
            const Folders folders(ROOT);
            const auto link = folders.shared / "reports";
            ASSERT_EQ(::symlink(folders.rootOnly.c_str(), link.c_str()), 0);
            ASSERT_EQ(::lchown(link.c_str(), linkOwner, linkOwner), 0);
            const auto path = link / file;

            const std::string report = textOf(MXml::saveReplacing(path, [](const auto& output) { output("new"); }));
            if (followed) {
                EXPECT_EQ(report, "no error occoured") << name << ", " << file;
                EXPECT_EQ(readFile(folders.rootOnly / file), "new") << name << ", " << file;
                continue;
            }
            EXPECT_EQ(report, "file '" + path.string() + "' could not be opened: could not open the file for writing: "
                                  + reason("link", link))
                << name << ", " << file;
            EXPECT_EQ(readFile(folders.rootOnly / "conf.xml"), "root's") << name << ", " << file;
            EXPECT_EQ(namesIn(folders.rootOnly), std::vector<std::string>{"conf.xml"}) << name << ", " << file;
            EXPECT_EQ(namesIn(folders.shared), std::vector<std::string>{"reports"}) << name << ", " << file;
            // The writer alone says the same.
            EXPECT_EQ(textOf(save(path, "new")), refusal(path, "link", link)) << name << ", " << file;
        }
    }
}

// A link planted deeper on the way, reached through a link of the saving
// user's own, or leading to a link planted in turn, is refused alike.
TEST(AtomicFileWriterPlantedNodes, APlantedLinkIsRefusedWhereverThePathMeetsIt)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make links of other users (root)";
    }
    const Folders folders(ROOT);
    ASSERT_EQ(::mkdir((folders.shared / "team").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((folders.shared / "team").c_str(), 01777), 0);
    const auto planted = folders.shared / "team" / "reports";
    ASSERT_EQ(::symlink(folders.rootOnly.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), NOBODY, NOGROUP), 0);
    // Root's own link to the shared folder's subfolder, outside it.
    const auto entry = folders.base / "entry";
    ASSERT_EQ(::symlink((folders.shared / "team").c_str(), entry.c_str()), 0);
    // In the shared folder, root's link to the planted one.
    const auto own = folders.shared / "own";
    ASSERT_EQ(::symlink("team/reports", own.c_str()), 0);

    EXPECT_EQ(textOf(save(entry / "reports" / "conf.xml", "new")),
              refusal(entry / "reports" / "conf.xml", "link", planted));
    EXPECT_EQ(textOf(save(own / "conf.xml", "new")), refusal(own / "conf.xml", "link", folders.shared / "team/reports"));
    EXPECT_EQ(readFile(folders.rootOnly / "conf.xml"), "root's");
    EXPECT_EQ(namesIn(folders.rootOnly), std::vector<std::string>{"conf.xml"});
}

// shared/report.xml, planted by another user as a file of their own or a
// FIFO with their reader: the file would keep its owner, who could read what
// root saved; the FIFO would hand the data to them, or keep the save
// waiting for ever. The node is refused unless it belongs to the saving user
// or to the folder's owner, or the folder is not one for all.
TEST(AtomicFileWriterPlantedNodes, ANodePlantedAtTheNameIsNotWritten)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make files of other users and become them (root)";
    }
    struct Case {
        const char* name;
        bool fifo;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t nodeOwner;
        bool asNobody;
        bool written;
    };
    const std::vector<Case> cases{
        {"a file planted by another user", false, ROOT, 01777, NOBODY, false, false},
        {"a FIFO planted by another user", true, ROOT, 01777, NOBODY, false, false},
        {"a third user's file, saved by a user", false, ROOT, 01777, 4242, true, false},
        {"the saving user's own file", false, ROOT, 01777, ROOT, false, true},
        {"the user's own file, saved by the user", false, ROOT, 01777, NOBODY, true, true},
        {"the folder owner's file", false, NOBODY, 01777, NOBODY, false, true},
        {"in a folder for all without the sticky bit", false, ROOT, 0777, NOBODY, false, true},
        {"in a sticky folder not for all", false, ROOT, 01775, NOBODY, false, true},
    };
    for (const auto& [name, fifo, folderOwner, folderMode, nodeOwner, asNobody, written] : cases) {
        const Folders folders(folderOwner, folderMode);
        const auto path = folders.shared / "report.xml";
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        } else {
            writeFile(path, "planted");
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        }
        ASSERT_EQ(::chown(path.c_str(), nodeOwner, nodeOwner), 0);
        // A reader that would take whatever the FIFO is given.
        const int reader = fifo ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;

        const std::string report = inChildProcess([&]() -> std::string {
            if (asNobody && !becomeNobody()) {
                return "could not become nobody";
            }
            return textOf(save(path, "secret"));
        });
        if (written) {
            EXPECT_EQ(report, "no error occoured") << name;
            EXPECT_EQ(readFile(path), "secret") << name;
            EXPECT_EQ(ownerOf(path), std::to_string(nodeOwner)) << name;
        } else {
            EXPECT_EQ(report, refusal(path, fifo ? "FIFO" : "file", path)) << name;
            if (fifo) {
                char got[8];
                EXPECT_LE(::read(reader, got, sizeof got), 0) << name;
            } else {
                EXPECT_EQ(readFile(path), "planted") << name;
            }
            EXPECT_EQ(ownerOf(path), std::to_string(nodeOwner)) << name;
        }
        EXPECT_EQ(namesIn(folders.shared), std::vector<std::string>{"report.xml"}) << name;
        if (reader >= 0) {
            ::close(reader);
        }
    }
}
