#include "atomic_save.hpp"
#include "file_test_support.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace file_test;

// A save onto a node that is not a regular file never replaces it: a FIFO
// or a character device is written in place, anything else is refused, and
// the node stays what it was.

namespace {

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

// Makes a node with mknod; why not where the system does not let this
// process. A character device is opened too: a file system mounted nodev
// makes it but refuses to open it.
std::optional<std::string> makeNode(const std::filesystem::path& path, mode_t type, unsigned major, unsigned minor)
{
    if (::mknod(path.c_str(), type | 0600, makedev(major, minor)) != 0) {
        return std::string("this process may not make device nodes: ") + std::strerror(errno);
    }
    if (S_ISCHR(type)) {
        const int opened = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (opened < 0) {
            const int error = errno;
            std::filesystem::remove(path);
            return "a device node made in " + path.parent_path().string() +
                   " cannot be opened: " + std::strerror(error);
        }
        ::close(opened);
    }
    return std::nullopt;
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

// Into the null device made in a work folder, never the machine's own: a
// save that replaced its target would put a file in place of /dev/null.
TEST(AtomicFileWriterNodes, WritesIntoACharacterDeviceInPlace)
{
    TempFolder folder;
    const auto device = folder / "null";
    if (const std::optional<std::string> refusal = makeNode(device, S_IFCHR, 1, 3)) {
        GTEST_SKIP() << *refusal;
    }
    const ErrorObject saved = save(device, "discarded");
    EXPECT_EQ(saved, ErrorObject()) << textOf(saved);
    struct stat status {};
    ASSERT_EQ(::lstat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(status.st_rdev, makedev(1, 3));
    EXPECT_EQ(entriesIn(folder.path()), 1u);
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
    const std::optional<std::string> noBlockDevice = makeNode(folder / "disk", S_IFBLK, 7, 0);
    if (!noBlockDevice) {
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
    if (noBlockDevice) {
        GTEST_SKIP() << "block device not tried: " << *noBlockDevice;
    }
}

namespace {

std::atomic<int> signalsHandled{0};

// Whether the thread waits in the system call `number` (its first field in
// /proc; "running" while it runs).
bool waitsIn(pid_t thread, long number)
{
    std::ifstream state("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long current = -1;
    return static_cast<bool>(state >> current) && current == number;
}

// A save waits for room in a stream in poll, not in write, where a signal
// would cut the write short.
bool waitsForRoom(pid_t thread)
{
    return waitsIn(thread, SYS_poll) || waitsIn(thread, SYS_ppoll);
}

// Checks `condition` until it holds; false after a minute.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 60000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

// A signal with a handler (installed without SA_RESTART, as Python does)
// that comes while the save waits for the FIFO's reader: the save goes on
// waiting, as the write loop does.
TEST(AtomicFileWriterNodes, ASignalWhileWaitingForTheReaderDoesNotEndTheSave)
{
    TempFolder folder;
    const auto fifo = folder / "stream";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction counting {}, previous{};
    counting.sa_handler = [](int) { ++signalsHandled; };
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &previous), 0);

    std::atomic<pid_t> savingThread{0};
    std::atomic<bool> done{false};
    ErrorObject saved;
    std::thread saving([&] {
        savingThread = ::gettid();
        saved = save(fifo, "after the signals");
        done = true;
    });
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(eventually([&] { return done || (savingThread != 0 && waitsIn(savingThread, SYS_openat)); }));
        if (done) {
            break;
        }
        ::tgkill(::getpid(), savingThread, SIGUSR1);
        ASSERT_TRUE(eventually([&] { return signalsHandled >= round; }));
    }
    // Without waiting, should the save have given up; then reading waits
    // for what the save writes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(reader, F_SETFL, O_RDONLY);
    const std::string arrived = drain(reader);
    ::close(reader);
    saving.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(saved, ErrorObject()) << textOf(saved);
    EXPECT_EQ(arrived, "after the signals");
}

// The path keeps changing between a regular file (another name of `kept`)
// and a link to a FIFO while saves go on: a save into the FIFO may find the
// regular file when it opens the path, and must then replace the path,
// never write into the file, whose other name keeps the old content.
TEST(AtomicFileWriterNodes, NeverWritesIntoARegularFileThatTookAFifosPlace)
{
    TempFolder folder;
    const auto target = folder / "target";
    const auto kept = folder / "kept";
    const auto fifo = folder / "fifo";
    const std::string old(4096, 'o');
    writeFile(kept, old);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading and writing, the FIFO always has a reader, which
    // takes everything written into it.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // It ends at a NUL, which no save writes.
    std::thread reading([reader] {
        char buffer[4096];
        for (ssize_t got = 0; got >= 0 || errno == EINTR;) {
            got = ::read(reader, buffer, sizeof buffer);
            if (got > 0 && std::memchr(buffer, '\0', static_cast<std::size_t>(got)) != nullptr) {
                return;
            }
        }
    });
    std::atomic<bool> stop{false};
    // Swaps the path with a spare name, one holding the file, the other the
    // link; now and then both are made anew, as the saves replace them.
    std::thread changing([&] {
        const auto spare = folder / "spare";
        const auto regular = folder / "regular";
        const auto link = folder / "link";
        for (unsigned swaps = 0; !stop; ++swaps) {
            if (swaps % 16 == 0) {
                ::link(kept.c_str(), regular.c_str());
                ::rename(regular.c_str(), target.c_str());
                ::symlink(fifo.c_str(), link.c_str());
                ::rename(link.c_str(), spare.c_str());
            }
            ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
        }
    });
    int torn = 0;
    for (int i = 0; i < 2000 && torn == 0; ++i) {
        AtomicFileWriter writer(target, [](int) { return 0; });
        const std::string content = "new " + std::to_string(i);
        if (writer.open() == ErrorObject()) {
            writer.commit(content.data(), content.size());
        }
        torn += readFile(kept) == old ? 0 : 1;
    }
    stop = true;
    changing.join();
    EXPECT_EQ(::write(reader, "", 1), 1);
    reading.join();
    ::close(reader);
    EXPECT_EQ(torn, 0) << readFile(kept).substr(0, 16);
}

namespace {

std::atomic<int> checksMade{0};

} // namespace

// The interruption check runs the script's signal handlers, which may leave
// errno at anything. A write that a signal interrupted and that the check
// ends fails as interrupted, whatever errno the check left: neither as a
// success (0) nor by waiting for room without end (EAGAIN).
TEST(AtomicFileWriterNodes, AnInterruptedWriteFailsWhateverErrnoTheCheckLeaves)
{
    struct Case {
        const char* name;
        AtomicFileWriter::Interrupted check;
    };
    const Case cases[] = {
        {"errno 0", [] {
             errno = 0;
             return signalsHandled > 0 && ++checksMade > 0;
         }},
        {"EAGAIN", [] {
             errno = EAGAIN;
             return signalsHandled > 0 && ++checksMade > 0;
         }},
    };
    struct sigaction counting {}, previous{};
    counting.sa_handler = [](int) { ++signalsHandled; };
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &previous), 0);
    for (const auto& [name, check] : cases) {
        TempFolder folder;
        const auto fifo = folder / "stream";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Takes nothing until the check has ended the save: the pipe fills,
        // and the save waits for room.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        checksMade = 0;
        signalsHandled = 0;
        std::atomic<pid_t> savingThread{0};
        ErrorObject saved;
        std::thread saving([&, check] {
            const AtomicFileWriter::InterruptionCheck interruption(check);
            savingThread = ::gettid();
            saved = save(fifo, std::string(std::size_t{1} << 20, 'x'));
        });
        ASSERT_TRUE(eventually([&] { return savingThread != 0 && waitsForRoom(savingThread); })) << name;
        // Again until a signal finds the write waiting: one that comes while
        // the save runs is handled without ending a wait.
        ASSERT_TRUE(eventually([&] {
            if (checksMade == 0) {
                ::tgkill(::getpid(), savingThread, SIGUSR1);
            }
            return checksMade > 0;
        })) << name;
        ::fcntl(reader, F_SETFL, O_RDONLY);
        drain(reader);
        ::close(reader);
        saving.join();
        EXPECT_EQ(textOf(saved), "file '" + fifo.string() + "' could not be written: Interrupted system call") << name;
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}
