#pragma once

#include <chrono>
#include <string>
#include <vector>

// Steps of the soak, each with a workstation and a link of its own over
// the slot's kind of connection, that check what a let-go and a connect
// promise: the status callback hears DISCONNECTED once before a let-go
// returns, and nothing after; a stop request ends the wait of a disconnect
// whose workstation never answers the close frame, and a job's call
// started while a handler of an earlier job runs; a let-go waits for the
// status callback of the session that an interrupted connect replaced; a
// request made as the status callback reports CONNECTED goes out. Each
// returns the faults it saw.
namespace let_go_steps {

// What runs on the link as it is let go of.
enum class Running { NOTHING, SLOW_EVENTS, REQUESTS };

// disconnect() or the destructor, on the step's thread.
std::vector<std::string> statusHearsDisconnectedOnce(bool tls, bool destroy, Running running);

// disconnect() of a link whose workstation never answers the close frame,
// in the scope of interruptible waits, ended by a stop request after the
// delay.
std::vector<std::string> interruptedDisconnectOfHungWorkstation(bool tls, std::chrono::milliseconds stopAfter);

// doJob, or waitForJobToFinish of the earlier job, while that job's handler
// does not return; ended by a stop request (the scope of interruptible
// waits) or a cancel from another thread.
std::vector<std::string> jobWhileEarlierHandlerRuns(bool tls, bool waitForEarlierJob, bool byStop,
                                                    std::chrono::milliseconds after);

// The workstation goes away; the status callback takes a while on
// DISCONNECTED; a stop request ends a connect's wait for it; then
// disconnect() or the destructor on the step's thread.
std::vector<std::string> letGoAfterInterruptedConnect(bool tls, bool destroy, std::chrono::milliseconds stopAfter);

// Connects and disconnects again and again; another thread makes a request
// as soon as the status callback reports CONNECTED.
std::vector<std::string> requestsAtConnected(bool tls, unsigned rounds);

} // namespace let_go_steps
