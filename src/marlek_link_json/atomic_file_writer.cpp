#include "marlek_link_json/atomic_file_writer.hpp"

#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json_private/missing_folders.hpp"
#include "marlek_link_json_private/save_place.hpp"
#include "marlek_link_json_private/transfer_stop.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <expected>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constinit thread_local AtomicFileWriter::Interrupted interruptionCheck = nullptr;

// A wait that failed with `error`: when a signal ended it, it goes on unless
// the thread's check says the save is to end. The check runs signal
// handlers, which may leave errno at anything: callers keep the error they
// had before asking.
bool waitGoesOn(int error)
{
    return error == EINTR && (interruptionCheck == nullptr || !interruptionCheck());
}

// Opening a FIFO waits for its reader. -1 with errno set on failure.
int openWaiting(const std::filesystem::path& path, int flags, TransferStop* stop)
{
    for (;;) {
        const int opened = stop != nullptr ? stop->open(path, flags) : ::open(path.c_str(), flags);
        if (opened >= 0) {
            return opened;
        }
        const int error = errno;
        if (!waitGoesOn(error)) {
            errno = error;
            return -1;
        }
    }
}

// A short name of its own beside the file `name`: the file's name, cut to
// leave room for the suffix where the folder's names would be too long
// otherwise (at a whole UTF-8 character), so a name of every length the
// file system takes can be saved.
std::string temporaryNameFor(const std::string& file, long nameMax)
{
    std::random_device random;
    const std::string suffix = mfmt::format(".part-{:08x}{:08x}", random(), random());
    std::string name = file;
    const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return "." + name + suffix;
}

long nameMaxOf(int folder)
{
    const long reported = ::fpathconf(folder, _PC_NAME_MAX);
    return reported > 0 ? reported : NAME_MAX;
}

// The reason given for a node a save neither replaces nor writes into:
// replacing it would remove it, and writing into a block device or a socket
// is never what a save means.
const char* refusalOf(mode_t mode)
{
    if (S_ISBLK(mode)) {
        return "Is a block device";
    }
    if (S_ISSOCK(mode)) {
        return "Is a socket";
    }
    return "Is not a regular file";
}

// Where a file system cannot make a file without a name, the system says so
// in one of these ways, depending on its age.
bool unnamedRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string descriptorLink(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// A description of this process's own, which no one else shares: waiting
// for room is left to poll, where a stop or a signal ends it.
void waitForRoomInPoll(int descriptor)
{
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

enum class Poll { Room, Interrupted, Failed };

// Waits in poll for room in the stream, errno set on failure. On a thread
// whose signals a check looks at, the signals are held from a look at those
// that came before (during a write, which they do not end) until the poll
// lets them in: none is left unhandled while the thread waits.
Poll pollForRoom(int descriptor)
{
    pollfd room{descriptor, POLLOUT, 0};
    if (interruptionCheck == nullptr) {
        return ::poll(&room, 1, -1) >= 0 ? Poll::Room : Poll::Failed;
    }
    sigset_t all;
    sigset_t open;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &open);
    if (interruptionCheck()) {
        pthread_sigmask(SIG_SETMASK, &open, nullptr);
        return Poll::Interrupted;
    }
    const int polled = ::ppoll(&room, 1, nullptr, &open);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
    errno = error;
    return polled >= 0 ? Poll::Room : Poll::Failed;
}

// While alive, a write by this thread into a pipe whose reader has gone
// fails with EPIPE instead of ending the process with SIGPIPE. A SIGPIPE
// raised meanwhile is taken back before the thread's mask is restored,
// unless one was pending before, which stays for its owner.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipeSignal;
    sigset_t previous;
    bool pendingBefore = false;
};

} // namespace

AtomicFileWriter::InterruptionCheck::InterruptionCheck(Interrupted interrupted)
    : previous(std::exchange(interruptionCheck, interrupted))
{
}

AtomicFileWriter::InterruptionCheck::~InterruptionCheck()
{
    interruptionCheck = previous;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, Flush flush)
    : target(std::move(target)), place(std::make_unique<SavePlace::Place>()),
      flush(flush != nullptr ? flush : ::fsync)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

ErrorObject AtomicFileWriter::failure(ErrorCodeEnum code, const char* format, int error)
{
    return failure(code, format, std::strerror(error));
}

ErrorObject AtomicFileWriter::failure(ErrorCodeEnum code, const char* format, std::string text)
{
    reason = std::move(text);
    return ErrorObject(code, format, target.string(), reason);
}

ErrorObject AtomicFileWriter::openFailure(int error)
{
    return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}", error);
}

ErrorObject AtomicFileWriter::open(MissingFolders* folders)
{
    // As open("") does, before anything is made.
    if (target.empty()) {
        return openFailure(ENOENT);
    }
    std::expected<SavePlace::Place, SavePlace::Failure> found = SavePlace::find(target, folders);
    if (!found) {
        const SavePlace::Failure& failed = found.error();
        if (!failed.folderNotMade.empty()) {
            reason = std::strerror(failed.error);
            return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}: {2}",
                               target.string(), "could not create the folder '" + failed.folderNotMade.string() + "'",
                               reason);
        }
        if (!failed.refusal.empty()) {
            return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}",
                           failed.refusal);
        }
        return openFailure(failed.error);
    }
    *place = std::move(*found);
    if (place->systemLink) {
        return openStream();
    }
    if (!place->node.valid()) {
        return openTemporary(false);
    }
    const mode_t mode = place->status.st_mode;
    if (S_ISREG(mode)) {
        return openTemporary(true);
    }
    if (S_ISDIR(mode)) {
        return openFailure(EISDIR);
    }
    if (!S_ISCHR(mode) && !S_ISFIFO(mode)) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}",
                       refusalOf(mode));
    }
    // The node found, not whatever has its name by now.
    const int opened = openWaiting(SavePlace::opening(*place), O_WRONLY | O_CLOEXEC | O_NOCTTY, transferStop);
    if (opened < 0) {
        return openFailure(errno);
    }
    return openInPlace(opened);
}

// The process's own descriptor is written at its position, shared with
// everything else the process writes there; another process's file, at
// its end.
ErrorObject AtomicFileWriter::openStream()
{
    int opened = -1;
    if (place->ownDescriptor) {
        if (ErrorObject own = openOwnStream(*place->ownDescriptor); own.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return own;
        }
        opened = descriptor;
        descriptor = -1;
    } else {
        opened = openWaiting(descriptorLink(place->folder.get()) + "/" + place->name,
                             O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY, transferStop);
        if (opened < 0) {
            return openFailure(errno);
        }
        waitForRoomInPoll(opened);
        writeMayBlock = false;
    }
    struct stat status {};
    ::fstat(opened, &status);
    if (S_ISBLK(status.st_mode) || S_ISDIR(status.st_mode)) {
        ::close(opened);
        return S_ISDIR(status.st_mode) ? openFailure(EISDIR)
                                       : failure(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED,
                                                 "file '{0}' could not be opened: {1}", refusalOf(status.st_mode));
    }
    descriptor = opened;
    inPlace = true;
    return ErrorObject();
}

// The process's own descriptor stays as the process set it (blocking, most
// likely). A pipe or a terminal is written through a description of its
// own that does not block, a socket with send told not to wait, so that a
// stop or a signal ends the wait for room; anything else (a file, where
// the position matters) through the descriptor itself.
ErrorObject AtomicFileWriter::openOwnStream(int own)
{
    const int flags = ::fcntl(own, F_GETFL);
    if (flags < 0) {
        return openFailure(errno);
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        return openFailure(EBADF);
    }
    struct stat status {};
    if (::fstat(own, &status) != 0) {
        return openFailure(errno);
    }
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
        descriptor = ::open(descriptorLink(own).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor >= 0) {
            writeMayBlock = false;
            return ErrorObject();
        }
    }
    descriptor = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        return openFailure(errno);
    }
    socketStream = S_ISSOCK(status.st_mode);
    writeMayBlock = !socketStream;
    return ErrorObject();
}

// Opened through the node found; where the system has no /proc, by its
// name, which may name another node by now: a regular file is replaced all
// the same, never written into.
ErrorObject AtomicFileWriter::openInPlace(int opened)
{
    struct stat status {};
    ::fstat(opened, &status);
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
        waitForRoomInPoll(opened);
        writeMayBlock = false;
        descriptor = opened;
        inPlace = true;
        return ErrorObject();
    }
    ::close(opened);
    if (S_ISREG(status.st_mode)) {
        return openTemporary(true);
    }
    return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}",
                   refusalOf(status.st_mode));
}

// Private until written: a replaced file's mode, owner and group are taken
// only once the content is complete. A new file is made as any new file is,
// with the umask and the folder's default ACL; its mode is already what the
// file will have.
ErrorObject AtomicFileWriter::openTemporary(bool replacing)
{
    // A target the caller could not write must stay refused, even though
    // renaming over it would succeed: asked with the effective ids, as
    // opening it for writing would ask.
    if (replacing) {
        if (::faccessat(AT_FDCWD, SavePlace::opening(*place).c_str(), W_OK, AT_EACCESS) != 0) {
            return openFailure(errno);
        }
        replacedFile = place->status;
        replacedList = FileAccessList::of(place->node.get());
    }
    const int folder = place->folder.get();
    const mode_t mode = replacing ? 0600 : 0666;
    descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // The file gets its name through /proc; without it, one is made now.
    if (descriptor >= 0) {
        struct stat reachable {};
        if (::stat(descriptorLink(descriptor).c_str(), &reachable) == 0) {
            unnamed = true;
            return ErrorObject();
        }
        ::close(descriptor);
        descriptor = -1;
    } else if (!unnamedRefused(errno)) {
        return openFailure(errno);
    }
    const long nameMax = nameMaxOf(folder);
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
        temporary = temporaryNameFor(place->name, nameMax);
        descriptor = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor < 0 && errno != EEXIST) {
            const int error = errno;
            temporary.clear();
            return openFailure(error);
        }
    }
    if (descriptor < 0) {
        temporary.clear();
        return openFailure(EEXIST);
    }
    return ErrorObject();
}

ErrorObject AtomicFileWriter::commit(const char* data, std::size_t size)
{
    if (ErrorObject written = prepare(data, size); written.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        return written;
    }
    return publish();
}

ErrorObject AtomicFileWriter::prepare(const char* data, std::size_t size)
{
    if (ErrorObject written = write(data, size); written.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        return written;
    }
    return prepare();
}

ErrorObject AtomicFileWriter::write(const char* data, std::size_t size)
{
    if (const int error = writeAll(data, size); error != 0) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}", error);
    }
    return ErrorObject();
}

ErrorObject AtomicFileWriter::prepare()
{
    const auto writeFailure = [this](int error) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}", error);
    };
    if (inPlace) {
        return closeInPlace();
    }
    takeOwnerAndMode();
    if (flush(descriptor) != 0) {
        return writeFailure(errno);
    }
    if (const int error = nameTemporary(); error != 0) {
        return writeFailure(error);
    }
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_CLOSED, "file '{0}' could not be closed: {1}", errno);
    }
    prepared = true;
    return ErrorObject();
}

ErrorObject AtomicFileWriter::publish()
{
    if (inPlace || !prepared) {
        return ErrorObject();
    }
    const auto writeFailure = [this](int error) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}", error);
    };
    // The last moment at which a signal's handler may still end the save
    // with the target as it was.
    if (interruptionCheck != nullptr && interruptionCheck()) {
        return writeFailure(EINTR);
    }
    const int folder = place->folder.get();
    if (::renameat(folder, temporary.c_str(), folder, place->name.c_str()) != 0) {
        return writeFailure(errno);
    }
    temporary.clear();
    prepared = false;
    targetReplaced = true;
    // The rename itself is only durable once the folder is. The file already
    // holds the new data: a caller must not take it for the old one.
    if (flushFolder() != 0) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN,
                       "file '{0}' was written, but its folder could not be flushed to the disk, so the new "
                       "content may not survive a power cut: {1}",
                       errno);
    }
    return ErrorObject();
}

// As `cp -p` does: the owner and group where the process may give them, else
// the group alone; a change of owner or group takes the set-ID bits, which
// would otherwise grant what the old owner never gave. The mode and the
// access list come last, since a change of owner clears those bits. Where
// the system refuses the mode, the file stays as private as it was made.
void AtomicFileWriter::takeOwnerAndMode() const
{
    if (!replacedFile) {
        return;
    }
    struct stat made {};
    ::fstat(descriptor, &made);
    if (made.st_uid != replacedFile->st_uid || made.st_gid != replacedFile->st_gid) {
        if (::fchown(descriptor, replacedFile->st_uid, replacedFile->st_gid) != 0) {
            ::fchown(descriptor, static_cast<uid_t>(-1), replacedFile->st_gid);
        }
        ::fstat(descriptor, &made);
    }
    mode_t mode = replacedFile->st_mode & 07777;
    if (made.st_uid != replacedFile->st_uid || made.st_gid != replacedFile->st_gid) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    replacedList.giveTo(descriptor, mode);
}

// A file without a name gets a short one of its own next to the target,
// which the rename then moves over the target.
int AtomicFileWriter::nameTemporary()
{
    if (!unnamed) {
        return 0;
    }
    const int folder = place->folder.get();
    const long nameMax = nameMaxOf(folder);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = temporaryNameFor(place->name, nameMax);
        if (::linkat(AT_FDCWD, descriptorLink(descriptor).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = std::move(name);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int AtomicFileWriter::writeAll(const char* data, std::size_t size) const
{
    const SigpipeHeld held;
    while (size > 0) {
        const ssize_t written = socketStream ? ::send(descriptor, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                             : ::write(descriptor, data, size);
        if (written < 0) {
            const int error = errno;
            // A stream of the process may be set not to block.
            if (error == EAGAIN || error == EWOULDBLOCK) {
                if (const int waited = waitForRoom(); waited != 0) {
                    return waited;
                }
                continue;
            }
            if (waitGoesOn(error)) {
                continue;
            }
            return error;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        // A signal cuts a write that waits in the system short, with what it
        // wrote so far: its handlers run now, as they would on EINTR.
        if (size > 0 && writeMayBlock && interruptionCheck != nullptr && interruptionCheck()) {
            return EINTR;
        }
    }
    return 0;
}

int AtomicFileWriter::waitForRoom() const
{
    for (;;) {
        if (transferStop != nullptr) {
            switch (transferStop->waitUntilReady(descriptor, POLLOUT)) {
            case TransferStop::Wait::Ready:
                return 0;
            case TransferStop::Wait::Stopped:
                return ECANCELED;
            case TransferStop::Wait::Failed:
                break;
            }
        } else {
            switch (pollForRoom(descriptor)) {
            case Poll::Room:
                return 0;
            case Poll::Interrupted:
                return EINTR;
            case Poll::Failed:
                break;
            }
        }
        if (const int error = errno; !waitGoesOn(error)) {
            return error;
        }
    }
}

// A stream, a device or a FIFO has nothing to flush to a disk: what was
// written is gone to its reader.
ErrorObject AtomicFileWriter::closeInPlace()
{
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0) {
        return failure(ErrorCodeEnum::FILE_COULD_NOT_BE_CLOSED, "file '{0}' could not be closed: {1}", errno);
    }
    targetReplaced = true;
    return ErrorObject();
}

int AtomicFileWriter::flushFolder() const
{
    const int opened = ::openat(place->folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        return -1;
    }
    int result = flush(opened);
    const int error = errno;
    ::close(opened);
    // Some file systems cannot flush a folder and say so; their renames are
    // as durable as they get.
    if (result != 0 && error == EINVAL) {
        result = 0;
    }
    errno = error;
    return result;
}

void AtomicFileWriter::discard()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (!temporary.empty()) {
        ::unlinkat(place->folder.get(), temporary.c_str(), 0);
        temporary.clear();
    }
}
