#pragma once

#include <chrono>
#include <string>
#include <vector>

// Steps of the soak that bring a workstation and a link of their own, over
// the slot's kind of connection, whose callbacks take long or do not
// return, or whose workstation hangs: a registration waits for the
// callback that runs, not for the queue behind it; from a let-go's
// beginning on no callback of the link starts; a cancel ends a job whose
// handler does not return at once; once shut down, a link does not wait for
// a close answer that nothing would read. Each returns the faults it saw.
namespace callback_wait_steps {

// Sets and clears a handler again and again while the link's slow callbacks
// run back to back.
std::vector<std::string> registerWhileCallbacksQueue(bool tls, unsigned rounds);

// Disconnects or destroys the link while its slow callback runs and events
// wait.
std::vector<std::string> letGoWhileCallbacksQueue(bool tls, bool destroy);

// Cancels, from another thread, a job whose event handler does not return.
std::vector<std::string> cancelJobWhileHandlerHangs(bool tls);

// Shuts down, then disconnects or destroys, a link whose workstation
// answered the upgrade and then reads nothing more.
std::vector<std::string> letGoOfShutDownLinkWhileWorkstationHangs(bool tls, bool destroy);

} // namespace callback_wait_steps
