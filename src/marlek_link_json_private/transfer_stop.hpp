#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <filesystem>
#include <mutex>
#include <string>

// The stop of one file transfer, for its waits on the file system that may
// last without end: opening a FIFO, which waits for its other end, and
// waiting for data from a FIFO or for room in it. Such a wait runs on a
// thread that signals do not end (a call thread, while the caller's thread
// looks at them); a stop, from any thread, ends the wait in progress and
// each one begun later.
class TransferStop {
public:
    enum class Wait {
        Ready,
        Stopped,
        // errno says why (EINTR when a signal ended the wait).
        Failed,
    };

    // Throws std::system_error when the process has no descriptor left.
    TransferStop();
    ~TransferStop();
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

    // The first stop's error is what the transfer reports.
    void stop(ErrorObject error);
    bool stopped() const;
    ErrorObject error() const;

    // Until the descriptor is ready for `events` (POLLIN or POLLOUT): its end
    // or an error on it counts as ready, since the next read or write tells.
    Wait waitUntilReady(int descriptor, short events) const;

    // open(2) for writing or reading, where a FIFO waits for its other end:
    // -1 with ECANCELED once stopped. One open at a time.
    int open(const std::filesystem::path& path, int flags);

private:
    void endOpenInProgress();

    // Readable once stopped.
    const int wake;
    mutable std::mutex mutex;
    bool stopRequested = false;
    ErrorObject stopError;
    // The FIFO an open waits on, and how its other end is opened to end
    // that wait; the other end, held until the open has returned.
    std::string waitingOn;
    int otherEndFlags = 0;
    int otherEnd = -1;
};
