#include "file_test_support.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace file_test;

// A save onto a node that is not a regular file never replaces it: a FIFO
// or a character device is written in place, anything else is refused, and
// the node stays what it was.

namespace {

ErrorObject save(const std::filesystem::path& path, const std::string& content)
{
    AtomicFileWriter writer(path);
    if (ErrorObject opened = writer.open(); opened != ErrorObject()) {
        return opened;
    }
    return writer.commit(content.data(), content.size());
}

std::filesystem::file_type typeOf(const std::filesystem::path& path)
{
    return std::filesystem::symlink_status(path).type();
}

std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Everything the descriptor holds until its writers are gone; never waits
// for a writer that never came.
std::string drain(int descriptor)
{
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return content;
        }
    }
}

// A node made with mknod; false when the system does not let this process.
bool makeNode(const std::filesystem::path& path, mode_t type, unsigned major, unsigned minor)
{
    return ::mknod(path.c_str(), type | 0600, makedev(major, minor)) == 0;
}

class Socket {
public:
    explicit Socket(const std::filesystem::path& path) : descriptor(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.native().copy(address.sun_path, sizeof address.sun_path - 1);
        bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(descriptor); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int descriptor;
    bool bound = false;
};

} // namespace

TEST(AtomicFileWriterNodes, WritesIntoAFifoInPlaceAlsoThroughALink)
{
    TempFolder folder;
    const auto fifo = folder / "stream";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("stream", folder / "link");

    for (const auto& path : {fifo, folder / "link"}) {
        // Opened before the save, so that the save finds a reader and nothing
        // here waits for a writer that never comes.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const ErrorObject saved = save(path, "through the pipe");
        const std::string arrived = drain(reader);
        ::close(reader);
        EXPECT_EQ(saved, ErrorObject()) << textOf(saved);
        EXPECT_EQ(arrived, "through the pipe") << path;
        EXPECT_EQ(typeOf(fifo), std::filesystem::file_type::fifo);
        EXPECT_EQ(typeOf(folder / "link"), std::filesystem::file_type::symlink);
        EXPECT_EQ(entriesIn(folder.path()), 2u);
    }
}

// As /dev/stdout leads to the process's standard output, a link the system
// makes up for a descriptor leads into its pipe.
TEST(AtomicFileWriterNodes, WritesThroughTheSystemsLinkToADescriptor)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const ErrorObject saved = save("/proc/self/fd/" + std::to_string(pipeEnds[1]), "to the descriptor");
    ::close(pipeEnds[1]);
    EXPECT_EQ(drain(pipeEnds[0]), "to the descriptor");
    ::close(pipeEnds[0]);
    EXPECT_EQ(saved, ErrorObject()) << textOf(saved);
}

// A reader that leaves early fails the save; the process lives on, though a
// write into a pipe without a reader would otherwise end it.
TEST(AtomicFileWriterNodes, AReaderThatLeavesEarlyFailsTheSaveNotTheProcess)
{
    TempFolder folder;
    const auto fifo = folder / "stream";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Leaves once the first bytes have come, while the save has far more to
    // write than the pipe holds.
    std::thread leaving([reader] {
        pollfd waiting{reader, POLLIN, 0};
        ::poll(&waiting, 1, 60000);
        char first;
        [[maybe_unused]] const ssize_t got = ::read(reader, &first, 1);
        ::close(reader);
    });
    const ErrorObject saved = save(fifo, std::string(std::size_t{8} << 20, 'x'));
    leaving.join();
    EXPECT_EQ(saved.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN) << textOf(saved);
    EXPECT_EQ(textOf(saved), "file '" + fifo.string() + "' could not be written: Broken pipe");
    EXPECT_EQ(typeOf(fifo), std::filesystem::file_type::fifo);
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(AtomicFileWriterNodes, WritesIntoCharacterDevicesInPlace)
{
    // First the null device made in a work folder, where replacing it would
    // harm no one; the system's own only once that one stayed in place.
    TempFolder folder;
    const auto device = folder / "null";
    if (makeNode(device, S_IFCHR, 1, 3)) {
        const ErrorObject saved = save(device, "discarded");
        EXPECT_EQ(saved, ErrorObject()) << textOf(saved);
        ASSERT_EQ(typeOf(device), std::filesystem::file_type::character);
        EXPECT_EQ(entriesIn(folder.path()), 1u);
    }
    ASSERT_EQ(save("/dev/null", "discarded"), ErrorObject());
    EXPECT_EQ(typeOf("/dev/null"), std::filesystem::file_type::character);
}

TEST(AtomicFileWriterNodes, RefusesBlockDevicesAndSockets)
{
    TempFolder folder;
    const Socket socket(folder / "socket");
    ASSERT_TRUE(socket.bound);
    struct Case {
        std::filesystem::path path;
        std::filesystem::file_type type;
        const char* reason;
    };
    std::vector<Case> cases{{folder / "socket", std::filesystem::file_type::socket, "Is a socket"}};
    if (makeNode(folder / "disk", S_IFBLK, 7, 0)) {
        cases.push_back({folder / "disk", std::filesystem::file_type::block, "Is a block device"});
    }
    for (const auto& [path, type, reason] : cases) {
        AtomicFileWriter writer(path);
        const ErrorObject refused = writer.open();
        EXPECT_EQ(refused.getErrorCodeEnum(), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED) << textOf(refused);
        EXPECT_EQ(textOf(refused), "file '" + path.string() + "' could not be opened: " + reason);
        EXPECT_EQ(writer.failureReason(), reason);
        EXPECT_EQ(typeOf(path), type);
    }
    EXPECT_EQ(entriesIn(folder.path()), cases.size());
    if (cases.size() == 1) {
        GTEST_SKIP() << "block device not tried: this process may not make device nodes";
    }
}
