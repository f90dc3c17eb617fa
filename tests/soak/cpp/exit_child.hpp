#pragma once

#include <string>
#include <vector>

// The exit of a program whose links' closings began before it, in a child
// process of the soak (the program itself, started again): it lets go of a
// plain link in its own callback (or not), then of a TLS link in its own
// callback, and returns from main at once. The exit must end every
// closing first, before the C++ runtime's and OpenSSL's clean-ups, and cut
// each short: a workstation that never answers the close frame holds it a
// moment, not the closing handshake's 30 s.
namespace exit_child {

// The parent's side: the workstations, the child and its checks. Returns
// the faults seen (a sanitizer's report is the child's, on standard error).
std::vector<std::string> exitAfterClosings(bool plainFirst, bool hung);

// The child's side, when the program's first argument is kOption.
inline constexpr const char* kOption = "--exit-child";
int run(int argc, char** argv);

} // namespace exit_child
