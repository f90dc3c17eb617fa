/*
 * Tests of AtomicFileWriter that watch each save through a flush function, which records whether
 * it was handed a file or a folder and what the target held at that moment. The fixture resets
 * that file-wide record and writes "old" to data.xml, so each test can tell from the record
 * whether a flush came before or after the old file was replaced. Further tests save through
 * chains of links, at the longest names, to an empty path, and from a process killed mid-save.
 * They then check the content, the mode and that no extra entry is left in the folder.
 */
#include "atomic_save.hpp"
#include "child_process.hpp"
#include "file_test_support.hpp"
#include "unnamed_files_refused.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace file_test;

namespace {

// What the flushes saw: a file or a folder, and the target's content at the
// time. A flush function is a plain function, hence the file-wide state.
struct FlushSeen {
    // True when fstat says the flushed descriptor is a directory, that is, the folder flush rather
    // than the data flush.
    bool folder;
    // The target's content read during the flush: "old" means the rename has not happened yet, the
    // new text means it has.
    std::string target;
    friend bool operator==(const FlushSeen&, const FlushSeen&) = default;
};

// Each test that flushes with recordingFlush sets this first, since a plain function pointer
// cannot carry it.
std::filesystem::path watchedTarget;
std::vector<FlushSeen> flushes;
// An errno to fail the matching kind of flush with; 0 lets the flush really run fsync.
int failFileFlushWith = 0;
int failFolderFlushWith = 0;

// If fstat fails, nothing is recorded and -1 goes back with fstat's errno. Otherwise the flush is
// recorded, then either fails as configured or syncs.
int recordingFlush(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return -1;
    }
    const bool folder = S_ISDIR(status.st_mode);
    flushes.push_back({folder, readFile(watchedTarget)});
    const int failure = folder ? failFolderFlushWith : failFileFlushWith;
    if (failure != 0) {
        // errno must be set before -1, because the writer's error text carries the system's
        // reason, as ErrorsCarryTheSystemsReason expects "No space left on device" from ENOSPC.
        errno = failure;
        return -1;
    }
    return ::fsync(descriptor);
}

class AtomicFileWriterTest : public ::testing::Test {
protected:
    // The flush state is shared by every test in the process, so it is cleared here; otherwise one
    // test's flushes or failures would leak into the next.
    AtomicFileWriterTest()
    {
        watchedTarget = folder / "data.xml";
        flushes.clear();
        failFileFlushWith = 0;
        failFolderFlushWith = 0;
        writeFile(watchedTarget, "old");
    }

    // A failed open is returned unchanged and commit is never reached.
    ErrorObject write(const std::string& content)
    {
        AtomicFileWriter writer(watchedTarget, recordingFlush);
        if (ErrorObject opened = writer.open(); opened != ErrorObject()) {
            return opened;
        }
        return writer.commit(content.data(), content.size());
    }

    // A count of 1 means only data.xml is there, so no temporary file or leftover name stayed
    // behind.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                                      std::filesystem::directory_iterator()));
    }

    TempFolder folder;
};

} // namespace

// The data reaches the disk before it replaces the old file, and the folder,
// which holds the rename, after it.
TEST_F(AtomicFileWriterTest, FlushesTheDataBeforeTheRenameAndTheFolderAfterIt)
{
    ASSERT_EQ(write("new"), ErrorObject());
    // The data flush saw "old", so it ran before the rename; the folder flush saw "new", so it ran
    // after.
    EXPECT_EQ(flushes, (std::vector<FlushSeen>{{false, "old"}, {true, "new"}}));
    EXPECT_EQ(readFile(watchedTarget), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileWriterTest, DataThatCannotBeFlushedNeverReplacesTheFile)
{
    failFileFlushWith = EIO;
    const ErrorObject error = write("new");
    // The data flush failed, so the rename never ran and the target keeps "old".
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN) << textOf(error);
    EXPECT_NE(textOf(error).find("data.xml"), std::string::npos) << textOf(error);
    EXPECT_EQ(readFile(watchedTarget), "old");
    EXPECT_EQ(entries(), 1u);
}

// After the rename the file holds the new data: a failed folder flush says
// so, with the system's reason, rather than that the file was not written.
TEST_F(AtomicFileWriterTest, FolderFlushFailureIsReportedUnlessTheFileSystemCannotFlushFolders)
{
    failFolderFlushWith = EIO;
    AtomicFileWriter writer(watchedTarget, recordingFlush);
    ASSERT_EQ(writer.open(), ErrorObject());
    const ErrorObject error = writer.commit("new", 3);
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN);
    EXPECT_EQ(textOf(error), "file '" + watchedTarget.string()
                                 + "' was written, but its folder could not be flushed to the disk, so the new "
                                   "content may not survive a power cut: Input/output error");
    // The error still reports a replacement, because the rename had already succeeded.
    EXPECT_TRUE(writer.replaced());
    EXPECT_EQ(readFile(watchedTarget), "new");
    EXPECT_EQ(entries(), 1u);

    // EINVAL from the folder flush is taken as no error; the next save must succeed.
    failFolderFlushWith = EINVAL;
    EXPECT_EQ(write("newer"), ErrorObject());
    EXPECT_EQ(readFile(watchedTarget), "newer");
}

TEST_F(AtomicFileWriterTest, ErrorsCarryTheSystemsReason)
{
    failFileFlushWith = ENOSPC;
    AtomicFileWriter writer(watchedTarget, recordingFlush);
    ASSERT_EQ(writer.open(), ErrorObject());
    const ErrorObject error = writer.commit("new", 3);
    EXPECT_EQ(textOf(error), "file '" + watchedTarget.string() + "' could not be written: No space left on device");
    EXPECT_EQ(writer.failureReason(), "No space left on device");
    EXPECT_FALSE(writer.replaced());

    // The path goes through a regular file, so opening fails with ENOTDIR and failureReason holds
    // just the system's text.
    AtomicFileWriter intoAFile(folder / "data.xml" / "inner.xml", recordingFlush);
    EXPECT_EQ(textOf(intoAFile.open()),
              "file '" + (folder / "data.xml" / "inner.xml").string() + "' could not be opened: Not a directory");
    EXPECT_EQ(intoAFile.failureReason(), "Not a directory");
}

// Not a fixture test, so it resets the shared flush state itself. It restores the working folder
// before any check runs.
TEST(AtomicFileWriter, FlushesTheWorkingFolderForABareFileName)
{
    TempFolder folder;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    watchedTarget = folder / "bare.txt";
    flushes.clear();
    failFileFlushWith = 0;
    failFolderFlushWith = 0;
    AtomicFileWriter writer("bare.txt", recordingFlush);
    const std::string content = "text";
    const bool written = writer.open() == ErrorObject() && writer.commit(content.data(), content.size()) == ErrorObject();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(written);
    // The target did not exist when the data was flushed, so the first record holds an empty
    // reading.
    EXPECT_EQ(flushes, (std::vector<FlushSeen>{{false, ""}, {true, "text"}}));
}

namespace {

// names sorts the folder's entries so that lists can be compared whatever order the directory
// gives.
class AtomicFileWriterThroughLinks : public ::testing::Test {
protected:
    static std::vector<std::string> names(const std::filesystem::path& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder folder;
};

} // namespace

// latest.xml -> real/run42.xml: saving to latest.xml replaces run42.xml and
// keeps latest.xml a link, also at the end of a chain of links.
TEST_F(AtomicFileWriterThroughLinks, ReplacesTheFileTheChainEndsAt)
{
    std::filesystem::create_directory(folder / "real");
    writeFile(folder / "real" / "run42.xml", "old");
    std::filesystem::create_symlink("real/run42.xml", folder / "latest.xml");
    // newest.xml holds an absolute link to latest.xml, which is itself a relative link: a chain
    // two links long.
    std::filesystem::create_symlink(folder / "latest.xml", folder / "newest.xml");

    ASSERT_EQ(save(folder / "latest.xml", "first"), ErrorObject());
    EXPECT_EQ(readFile(folder / "real" / "run42.xml"), "first");
    ASSERT_EQ(save(folder / "newest.xml", "second"), ErrorObject());
    EXPECT_EQ(readFile(folder / "real" / "run42.xml"), "second");

    EXPECT_EQ(std::filesystem::read_symlink(folder / "latest.xml"), "real/run42.xml");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "newest.xml"), folder / "latest.xml");
    // Both links are kept as links, and no temporary name is left in either folder.
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"latest.xml", "newest.xml", "real"}));
    EXPECT_EQ(names(folder / "real"), (std::vector<std::string>{"run42.xml"}));
}

// A relative link is read from the folder that holds it, not from the
// working folder, also when the link itself lies in another folder.
TEST_F(AtomicFileWriterThroughLinks, RelativeLinksLeadFromTheLinksFolder)
{
    std::filesystem::create_directories(folder / "links");
    std::filesystem::create_directories(folder / "data");
    // "../data/file.xml" resolves from folder/links to folder/data/file.xml, not from the working
    // folder.
    std::filesystem::create_symlink("../data/file.xml", folder / "links" / "file.xml");
    writeFile(folder / "data" / "file.xml", "old");
    ASSERT_EQ(save(folder / "links" / "file.xml", "new"), ErrorObject());
    EXPECT_EQ(readFile(folder / "data" / "file.xml"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "links" / "file.xml"));
}

TEST_F(AtomicFileWriterThroughLinks, ADanglingLinkCreatesItsTarget)
{
    // The missing target is made beside the link, and the link itself is left as it was.
    std::filesystem::create_symlink("made.xml", folder / "link.xml");
    ASSERT_EQ(save(folder / "link.xml", "new"), ErrorObject());
    EXPECT_EQ(readFile(folder / "made.xml"), "new");
    EXPECT_EQ(std::filesystem::read_symlink(folder / "link.xml"), "made.xml");
}

TEST_F(AtomicFileWriterThroughLinks, ALoopOfLinksCannotBeOpened)
{
    std::filesystem::create_symlink("b.xml", folder / "a.xml");
    std::filesystem::create_symlink("a.xml", folder / "b.xml");
    const ErrorObject error = save(folder / "a.xml", "new");
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    EXPECT_EQ(textOf(error),
              "file '" + (folder / "a.xml").string() + "' could not be opened: Too many levels of symbolic links");
    // The loop fails at open with ELOOP, and no file is made.
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"a.xml", "b.xml"}));
}

// The permission check applies to the file written, not to the link.
TEST_F(AtomicFileWriterThroughLinks, KeepsTheModeOfTheFileTheLinkLeadsTo)
{
    writeFile(folder / "data.xml", "old");
    // Mode 0640 is set on the target; the saved file must keep it, not the link's mode or a
    // default.
    std::filesystem::permissions(folder / "data.xml", std::filesystem::perms::owner_read
                                                          | std::filesystem::perms::owner_write
                                                          | std::filesystem::perms::group_read);
    std::filesystem::create_symlink("data.xml", folder / "link.xml");
    ASSERT_EQ(save(folder / "link.xml", "new"), ErrorObject());
    EXPECT_EQ(std::filesystem::status(folder / "data.xml").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                  | std::filesystem::perms::group_read);
}

// The temporary name never makes a name too long: every name the file
// system takes can be saved, and replaced.
TEST_F(AtomicFileWriterThroughLinks, SavesNamesUpToTheLongestTheFileSystemTakes)
{
    // 255 bytes is the longest single name common Linux file systems take; each length is saved
    // twice, to check both a new file and a replacement.
    for (const std::size_t length : {232, 233, 254, 255}) {
        // Multi-byte characters at the end, where a short temporary name cuts.
        const std::string name = std::string(length - 4, 'n') + "\xC3\xA4\xC3\xB6";
        ASSERT_EQ(save(folder / name, "first"), ErrorObject()) << length;
        ASSERT_EQ(save(folder / name, "second"), ErrorObject()) << length;
        EXPECT_EQ(readFile(folder / name), "second") << length;
        EXPECT_EQ(names(folder.path()), std::vector<std::string>{name}) << length;
        std::filesystem::remove(folder / name);
    }
}

// Where the file system makes no file without a name, the temporary file's
// own name is short enough for every name too.
TEST_F(AtomicFileWriterThroughLinks, SavesTheLongestNamesWithoutUnnamedFiles)
{
    const std::string name(255, 'n');
    // The filter is installed in a child process so that it does not stay on the test process;
    // "skip" reports that it could not be installed.
    const std::string report = inChildProcess([&]() -> std::string {
        if (!refuseUnnamedFiles()) {
            return "skip";
        }
        // Checks that the filter really took effect: O_TMPFILE must now fail with EOPNOTSUPP, so
        // the writer is forced onto a named temporary file.
        if (::open(folder.path().c_str(), O_TMPFILE | O_WRONLY, 0600) >= 0 || errno != EOPNOTSUPP) {
            return "unnamed files were not refused";
        }
        const ErrorObject first = save(folder / name, "first");
        const ErrorObject second = save(folder / name, "second");
        return first != ErrorObject() ? textOf(first) : second != ErrorObject() ? textOf(second) : "";
    });
    if (report == "skip") {
        GTEST_SKIP() << "the system refuses the filter that stands for a file system without unnamed files";
    }
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFile(folder / name), "second");
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{name});
}

// An empty path names nothing: the save fails before it makes anything.
TEST(AtomicFileWriter, AnEmptyPathFailsBeforeAnythingIsWritten)
{
    TempFolder folder;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    flushes.clear();
    watchedTarget = folder / "none";
    // With an empty path and the working folder set to the empty temp folder, any stray file would
    // show up there.
    AtomicFileWriter writer("", recordingFlush);
    const ErrorObject opened = writer.open();
    const ErrorObject committed = writer.commit("new", 3);
    std::filesystem::current_path(previous);
    EXPECT_EQ(textOf(opened), "file '' could not be opened: No such file or directory");
    // Commit after a failed open also reports an error, and still flushes nothing.
    EXPECT_NE(committed, ErrorObject());
    EXPECT_TRUE(flushes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A process killed in the middle of a save leaves the old file and nothing
// else: the new content has no name until it replaces the old.
TEST_F(AtomicFileWriterTest, AProcessKilledMidSaveLeavesNothingBehind)
{
    // A probe: only where O_TMPFILE works can the new content have no name before the rename.
    const int unnamed = ::open(folder.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) {
        GTEST_SKIP() << "the file system of " << folder.path() << " makes no file without a name";
    }
    ::close(unnamed);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        // The first flush is the data flush, which comes before the rename, so the process dies
        // with the data written but never linked in.
        AtomicFileWriter writer(watchedTarget, [](int) { return ::raise(SIGKILL); });
        if (writer.open() == ErrorObject()) {
            writer.commit("new", 3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must really die by SIGKILL; a normal exit would mean the flush was never reached.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(readFile(watchedTarget), "old");
    EXPECT_EQ(entries(), 1u);
}
