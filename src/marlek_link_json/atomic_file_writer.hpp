#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"
#include "marlek_link_json/file_access_list.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class MissingFolders;
namespace SavePlace {
struct Place;
}
class TransferStop;

// Writes a file by way of a temporary file in the same folder that is
// renamed over the target once complete, so the target is either replaced
// whole or left untouched. The data is flushed to the disk before the rename
// and the folder after it, so that a power cut after a reported success
// cannot leave an empty or partial file in place of the old one. Without
// commit (or publish, after prepare) the temporary file is removed. The
// content may be written whole or part by part (write, then prepare).
//
// The temporary file has no name until it is complete (O_TMPFILE, where the
// file system takes it), so that a process killed meanwhile leaves nothing
// behind; then it is linked as ".NAME.part-" and 16 hexadecimal digits
// beside the target and renamed over it, and a process killed between the
// two leaves that name. Where the file system refuses files without a name,
// the temporary file has that name from the start. It is private until
// written; then it takes the replaced file's mode and access control list
// (or none, where the replaced file had none, whatever the folder's default
// list), and its owner and group where the process may give them. A file
// whose owner and group cannot both be kept loses its set-user-ID and
// set-group-ID bits. Where the list cannot be kept, the new file is opened to
// no one the old one kept out (FileAccessList). Other hard links of the
// replaced file keep its old content.
//
// The target's path is followed once, one folder at a time, and everything
// after that is done through the descriptors of what it found
// (SavePlace::find): a symbolic link on the way is followed (the file the
// chain ends at is replaced, a dangling link's target created, and the links
// stay as they are), except a link, or a node at the end, that another user
// planted in a sticky folder that every user may write, which is refused
// with "Permission denied" and a text naming it. A link of /proc
// (/dev/stdout and /dev/fd/N lead there) names an open file, not a path: the
// save is written into that stream, after what it holds and, for the
// process's own descriptors, at their position, so in order with what the
// process wrote before and after.
//
// A node that is not a regular file is never replaced: a character device
// (such as /dev/null or a terminal) or a FIFO is written in place, as a
// stream with no earlier content to keep; a folder, a block device or a
// socket is refused. What is written into or replaced is decided from what
// was opened, so a regular file is never written into in place. A stream
// that has no room is waited for in poll, never in write, also for the
// process's own pipes and terminals (through a description of their own
// that does not block, since theirs must stay as it is) and sockets.
class AtomicFileWriter {
public:
    // How a descriptor's data reaches the disk: fsync. Tests pass their own
    // to watch the order of the flushes or make them fail.
    using Flush = int (*)(int descriptor);

    // Asked when a signal interrupts a wait or a write of a save on this
    // thread (for a FIFO's reader, for room in it, for a write that the
    // signal cut short), before each wait for room (for a signal that came
    // meanwhile), and once before the new file takes the target's place:
    // true gives the save up with "Interrupted system call", the
    // target left as it was; otherwise the save goes on, as it does without
    // one. While alive, `interrupted` is asked on its thread.
    using Interrupted = bool (*)();
    class InterruptionCheck {
    public:
        explicit InterruptionCheck(Interrupted interrupted);
        ~InterruptionCheck();
        InterruptionCheck(const InterruptionCheck&) = delete;
        InterruptionCheck& operator=(const InterruptionCheck&) = delete;

    private:
        Interrupted previous;
    };

    explicit AtomicFileWriter(std::filesystem::path target, Flush flush = nullptr);
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Ends the waits for a FIFO's reader and for room in it (also in a
    // terminal) when stopped, with "Operation canceled". Before open.
    void stopWith(TransferStop& stop) { transferStop = &stop; }

    // FILE_COULD_NOT_BE_OPENED when the target could not be written. With
    // `folders`, the missing folders of the target's path are made there;
    // one that cannot be made fails with FILE_COULD_NOT_BE_WRITTEN,
    // "file '{0}' could not be written: {1}: {2}" with the target, "could
    // not create the folder '<folder>'" and the system's reason.
    ErrorObject open(MissingFolders* folders = nullptr);
    // prepare, then publish.
    ErrorObject commit(const char* data, std::size_t size);
    // Writes the next part of the content: a stream takes it at once, a
    // replacing file holds it until prepare. FILE_COULD_NOT_BE_WRITTEN on
    // failure; the save is then over.
    ErrorObject write(const char* data, std::size_t size);
    // Ends the content written: a stream has then taken it; a replacing file
    // is complete on the disk beside the target, which it has not replaced
    // yet. FILE_COULD_NOT_BE_WRITTEN or FILE_COULD_NOT_BE_CLOSED on failure.
    ErrorObject prepare();
    // write, then prepare.
    ErrorObject prepare(const char* data, std::size_t size);
    // Once prepared: the new file replaces the target. FILE_COULD_NOT_BE_WRITTEN
    // on failure; when only the flush of the folder after the rename fails,
    // the target already holds the new data: FILE_COULD_NOT_BE_WRITTEN saying
    // so, and replaced() is true.
    ErrorObject publish();

    // Every error names the target as given, then the system's text for the
    // failure (strerror; "Is a block device" or "Is a socket" for a node it
    // refuses, a sentence for a planted node), also kept here.
    const std::string& failureReason() const { return reason; }
    // Whether the target holds (or, written in place, has taken) the
    // committed data.
    bool replaced() const { return targetReplaced; }
    // Whether the target is a stream written in place, which publish leaves
    // as prepare left it.
    bool writesInPlace() const { return inPlace; }

private:
    ErrorObject failure(ErrorCodeEnum code, const char* format, int error);
    ErrorObject failure(ErrorCodeEnum code, const char* format, std::string text);
    ErrorObject openFailure(int error);
    ErrorObject openStream();
    ErrorObject openOwnStream(int own);
    ErrorObject openInPlace(int opened);
    ErrorObject openTemporary(bool replacing);
    ErrorObject closeInPlace();
    void takeOwnerAndMode() const;
    // 0, or the errno of the link that failed.
    int nameTemporary();
    // 0, or the errno of the write that failed.
    int writeAll(const char* data, std::size_t size) const;
    // 0 once there is room, else the error that ends the save (ECANCELED
    // once stopped, EINTR when the thread's check ends it).
    int waitForRoom() const;
    void discard();
    int flushFolder() const;

    std::filesystem::path target;
    // Where the target's path led.
    std::unique_ptr<SavePlace::Place> place;
    // The temporary file's name in place.folder, once it has one.
    std::string temporary;
    Flush flush;
    TransferStop* transferStop = nullptr;
    int descriptor = -1;
    // Written straight into the target, which is a stream, a device or a FIFO.
    bool inPlace = false;
    // A write may wait in the system for room (a description shared with
    // others, which must stay as it is); a signal then cuts it short.
    bool writeMayBlock = true;
    // A socket, written with send, which is told not to wait.
    bool socketStream = false;
    // The temporary file is O_TMPFILE's, without a name until complete.
    bool unnamed = false;
    // Written, flushed and named, not yet renamed over the target.
    bool prepared = false;
    // The file replaced, whose mode, owner, group and access list the new
    // one takes.
    std::optional<struct stat> replacedFile;
    FileAccessList replacedList;
    std::string reason;
    bool targetReplaced = false;
};
