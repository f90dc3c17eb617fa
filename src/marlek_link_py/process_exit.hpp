#pragma once

// The interpreter's exit as the module sees it: it begins with the first
// step of the module's exit hook, and from then on no call of the module
// starts new work. The links stop themselves (MarlekLink::shutDown); the
// calls that belong to no link stop with the token below.
//
// Every function needs the interpreter lock, which orders the exit's
// beginning against every call that starts.

#include <stop_token>

namespace process_exit {

// The exit hook's first step. A child made by fork once the parent's exit
// has begun is exiting too.
void begin();
bool begun();
// Stopped once the exit has begun.
std::stop_token stopToken();

// Ends the process at once, for an exit that a signal handler interrupted
// while it waited (its exception pending): the library's threads may still
// be inside Python, so the interpreter must not finalize. Ctrl-C ends it as
// an uncaught KeyboardInterrupt ends Python, by SIGINT; any other exception
// with status 1. Either is reported first.
[[noreturn]] void endInterrupted();

} // namespace process_exit
