#pragma once

#include <string>
#include <vector>

// The exits of child processes of the soak (the program itself, started
// again), each of which must end every close first, before the C++
// runtime's and OpenSSL's clean-ups, and cut each short: a workstation that
// never answers the close frame holds the exit a moment, not the closing
// handshake's 30 s.
//   - After closings: the child lets go of a plain link in its own callback
//     (or not), then of a TLS link in its own callback, and returns from
//     main at once.
//   - Inside a callback: a callback of a link exits the program while the
//     link's close, begun by a let-go in its own event handler, runs on a
//     thread of its own, waiting for the exiting thread or for the report
//     that thread is inside. The exit ends with the callback's code.
namespace exit_child {

// Where the callback exits.
enum class ExitInside {
    // The status callback, as the connection's thread tells of the end of
    // the connection that the event handler let go of: the workstation
    // answers the close frame.
    END_ON_CONNECTION_THREAD,
    // The status callback, as a disconnect or the destructor on the main
    // thread tells of that end itself: the workstation never answers, so
    // that the close still waits for it then.
    END_ON_LET_GOS_THREAD,
    // The event handler itself, once it has let go of its link.
    EVENT_HANDLER,
};

struct InsideCallback {
    bool tls;
    ExitInside where;
    // The let-go of the main thread at END_ON_LET_GOS_THREAD, the event
    // handler's at EVENT_HANDLER, is the destructor rather than disconnect.
    bool destroy;
    // The workstation never answers the close frame (at EVENT_HANDLER; the
    // others need theirs).
    bool hung;
    // The callback's exit code, above the child's own codes.
    int code;
};

// The parent's side: the workstations, the child and its checks. Return
// the faults seen (a sanitizer's report is the child's, on standard error).
std::vector<std::string> exitAfterClosings(bool plainFirst, bool hung);
std::vector<std::string> exitInsideCallback(const InsideCallback& drawn);

// The child's side, when the program's first argument is kOption or
// kInsideOption.
inline constexpr const char* kOption = "--exit-child";
int run(int argc, char** argv);
inline constexpr const char* kInsideOption = "--exit-inside-callback-child";
int runInside(int argc, char** argv);

} // namespace exit_child
