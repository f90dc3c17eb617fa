#include "child_process.hpp"
#include "file_test_support.hpp"
#include "unnamed_files_refused.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace file_test;

// A save that replaces another user's file: who may open the new content
// while it is written, and whose file it is afterwards. These tests make
// files of another user and become that user, which needs a process that
// may change owners.

namespace {

constexpr gid_t SHARED_GROUP = 100;

int noFlush(int)
{
    return 0;
}

ErrorObject save(const std::filesystem::path& path, const std::string& content, AtomicFileWriter::Flush flush = nullptr)
{
    AtomicFileWriter writer(path, flush);
    if (ErrorObject opened = writer.open(); opened != ErrorObject()) {
        return opened;
    }
    return writer.commit(content.data(), content.size());
}

std::string ownerAndMode(const std::filesystem::path& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    char text[64];
    std::snprintf(text, sizeof text, "%u:%u %04o", status.st_uid, status.st_gid, status.st_mode & 07777);
    return text;
}

void makeFile(const std::filesystem::path& path, uid_t owner, gid_t group, mode_t mode)
{
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Another user who opens every file that appears in a folder, as soon as
// it appears, for as long as it lives; it counts the files it could open.
class Onlooker {
public:
    explicit Onlooker(const std::filesystem::path& folder)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) {
            return;
        }
        child = ::fork();
        if (child < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        if (child == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::_exit(look(folder, ready[1], stop[0]));
        }
        ::close(ready[1]);
        ::close(stop[0]);
        char signal;
        watching = ::read(ready[0], &signal, 1) == 1;
        ::close(ready[0]);
    }

    // How many files it opened; -1 when it could not watch.
    int finish()
    {
        ::close(stop[1]);
        if (child < 0) {
            ::close(stop[0]);
            return -1;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return watching && WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
    }

    bool watching = false;

private:
    static int look(const std::filesystem::path& folder, int ready, int stop)
    {
        const int events = ::inotify_init1(IN_CLOEXEC);
        if (!becomeNobody() || events < 0 || ::inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0
            || ::write(ready, "r", 1) != 1) {
            return 255;
        }
        int opened = 0;
        alignas(inotify_event) char buffer[8192];
        // Once told to stop, it takes the events still queued, then ends.
        for (bool stopping = false;;) {
            pollfd waits[2] = {{events, POLLIN, 0}, {stop, POLLIN, 0}};
            const int ready = ::poll(waits, stopping ? 1 : 2, stopping ? 0 : -1);
            if (ready == 0) {
                return std::min(opened, 254);
            }
            stopping = stopping || waits[1].revents != 0;
            const ssize_t got = ready > 0 && waits[0].revents != 0 ? ::read(events, buffer, sizeof buffer) : 0;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const int file = ::open((folder / event->name).c_str(), O_RDONLY | O_CLOEXEC);
                if (file >= 0) {
                    ++opened;
                    ::close(file);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    pid_t child = -1;
    int stop[2] = {-1, -1};
};

} // namespace

// Saved over a private file, the new content is never open to another user,
// not even while it is written: also where the file system makes no file
// without a name and the temporary file has one all along.
TEST(AtomicFileWriterOwners, NoOtherUserOpensTheNewContentOfAPrivateFile)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may become another user (root)";
    }
    for (const bool unnamedRefused : {false, true}) {
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const auto path = folder / "private.xml";
        makeFile(path, 0, 0, 0600);
        Onlooker onlooker(folder.path());
        ASSERT_TRUE(onlooker.watching);
        const std::string report = inChildProcess([&]() -> std::string {
            if (unnamedRefused && !refuseUnnamedFiles()) {
                return "could not refuse unnamed files";
            }
            for (int i = 0; i < 400; ++i) {
                if (const ErrorObject saved = save(path, "secret " + std::to_string(i), noFlush); saved != ErrorObject()) {
                    return textOf(saved);
                }
            }
            return "";
        });
        EXPECT_EQ(report, "") << unnamedRefused;
        EXPECT_EQ(onlooker.finish(), 0) << unnamedRefused;
        EXPECT_EQ(ownerAndMode(path), "0:0 0600");
    }
}

// As `cp -p` keeps them: owner and group where the process may give them,
// the group alone where only that, and never a set-ID bit for an owner or a
// group the file did not have.
TEST(AtomicFileWriterOwners, KeepsOwnerAndGroupWhereItMayAndNeverSetIdBitsOtherwise)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may make files of other users and become them (root)";
    }
    struct Case {
        const char* name;
        bool asNobody;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string after;
    };
    const std::vector<Case> cases{
        {"a user's private file", false, NOBODY, NOGROUP, 0600, "65534:65534 0600"},
        {"a user's set-user-ID program", false, NOBODY, NOGROUP, 04755, "65534:65534 4755"},
        {"a set-ID file of another user", true, 0, 0, 06777, "65534:65534 0777"},
        {"a set-group-ID file of a shared group", true, 0, SHARED_GROUP, 02775, "65534:100 0775"},
        {"a file of a shared group", true, 0, SHARED_GROUP, 0664, "65534:100 0664"},
    };
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    for (const auto& [name, asNobody, owner, group, mode, after] : cases) {
        const auto path = folder / "file";
        makeFile(path, owner, group, mode);
        const std::string report = inChildProcess([&]() -> std::string {
            if (asNobody && !becomeNobody({SHARED_GROUP})) {
                return "could not become nobody";
            }
            const ErrorObject saved = save(path, "new");
            return saved == ErrorObject() ? "" : textOf(saved);
        });
        EXPECT_EQ(report, "") << name;
        EXPECT_EQ(readFile(path), "new") << name;
        EXPECT_EQ(ownerAndMode(path), after) << name;
        std::filesystem::remove(path);
    }
}

// Replacing makes a new file in the folder: in a folder the user may not
// write, a file the user may write cannot be saved, and stays as it was.
TEST(AtomicFileWriterOwners, AFolderTheUserMayNotWriteRefusesTheSave)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may become another user (root)";
    }
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto path = folder / "shared.xml";
    makeFile(path, 0, 0, 0666);
    const std::string report = inChildProcess([&]() -> std::string {
        return becomeNobody() ? textOf(save(path, "new")) : "could not become nobody";
    });
    EXPECT_EQ(report, "file '" + path.string() + "' could not be opened: Permission denied");
    EXPECT_EQ(readFile(path), "old");
}

// Whether the file may be written is asked as opening it would ask, with
// the effective user: a process that runs as nobody on behalf of root may
// not replace root's file, though renaming over it would succeed.
TEST(AtomicFileWriterOwners, TheEffectiveUserDecidesWhetherAFileMayBeReplaced)
{
    if (!maySwitchUsers()) {
        GTEST_SKIP() << "needs a process that may become another user (root)";
    }
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const auto path = folder / "root.xml";
    makeFile(path, 0, 0, 0644);
    const std::string report = inChildProcess([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(-1, NOGROUP, -1) != 0 || ::setresuid(-1, NOBODY, -1) != 0) {
            return "could not take nobody as the effective user";
        }
        return textOf(save(path, "new"));
    });
    EXPECT_EQ(report, "file '" + path.string() + "' could not be opened: Permission denied");
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(ownerAndMode(path), "0:0 0644");
}
