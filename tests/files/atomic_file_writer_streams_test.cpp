#include "atomic_save.hpp"
#include "child_process.hpp"
#include "file_test_support.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace file_test;

// A path that names a stream of the process is written into that stream,
// after what the process wrote there and before what it writes next; the
// file behind the stream is never replaced.

namespace {

bool writeLine(int descriptor, const std::string& line)
{
    return ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

} // namespace

// Standard output and error go to a log, appended to (">>") or not (">"):
// a script that prints, saves to its stream and prints again leaves its
// lines in that order in the log, after the log's earlier lines.
TEST(AtomicFileWriterStreams, WritesIntoTheFileBehindAStreamInOrder)
{
    TempFolder folder;
    std::filesystem::create_symlink("/dev/stdout", folder / "out.xml");
    const std::vector<std::string> paths{"/dev/stdout", "/dev/stderr", "/dev/fd/1", "/proc/self/fd/2",
                                         "/proc/PID/fd/1", (folder / "out.xml").string()};
    for (const bool appending : {true, false}) {
        for (const auto& path : paths) {
            const auto log = folder / "log.txt";
            writeFile(log, "earlier\n");
            const std::string report = inChildProcess([&]() -> std::string {
                const int opened = ::open(log.c_str(), O_WRONLY | (appending ? O_APPEND : 0));
                if (opened < 0 || (!appending && ::lseek(opened, 0, SEEK_END) < 0) || ::dup2(opened, 1) != 1
                    || ::dup2(opened, 2) != 2 || !writeLine(1, "before\n")) {
                    return "no log";
                }
                const std::string target =
                    path == "/proc/PID/fd/1" ? "/proc/" + std::to_string(::getpid()) + "/fd/1" : path;
                const ErrorObject saved = save(target, "saved\n");
                return (saved != ErrorObject() ? textOf(saved) : "") + (writeLine(1, "after\n") ? "" : "no after");
            });
            EXPECT_EQ(report, "") << path;
            EXPECT_EQ(readFile(log), "earlier\nbefore\nsaved\nafter\n") << path << (appending ? " >>" : " >");
            std::filesystem::remove(log);
        }
    }
}

// A socket as standard output (as a service manager gives it) is a stream
// too; a descriptor open for reading only cannot take a save, and the file
// behind it stays.
TEST(AtomicFileWriterStreams, WritesIntoASocketAndRefusesADescriptorOpenForReading)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    EXPECT_EQ(save("/proc/self/fd/" + std::to_string(ends[0]), "through the socket"), ErrorObject());
    ::close(ends[0]);
    char arrived[64] = {};
    EXPECT_EQ(::read(ends[1], arrived, sizeof arrived - 1), 18);
    EXPECT_EQ(std::string(arrived), "through the socket");
    ::close(ends[1]);

    TempFolder folder;
    writeFile(folder / "input.txt", "kept");
    const int reading = ::open((folder / "input.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    const std::string path = "/dev/fd/" + std::to_string(reading);
    const ErrorObject refused = save(path, "new");
    ::close(reading);
    EXPECT_EQ(textOf(refused), "file '" + path + "' could not be opened: Bad file descriptor");
    EXPECT_EQ(readFile(folder / "input.txt"), "kept");
}
