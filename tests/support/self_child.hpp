#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

// This test program run again as a child process, for the current test
// alone, with the child's part told by an environment variable: what a
// test needs that only a process's exit shows. The child writes lines to
// its standard output, which the parent reads as they come; a child still
// running at the end of the object is killed.
class SelfChild {
public:
    // Starts the child; part is what childPart() gives it.
    explicit SelfChild(const std::string& part);
    ~SelfChild();
    SelfChild(const SelfChild&) = delete;
    SelfChild& operator=(const SelfChild&) = delete;

    // The part given to this process when it is such a child, else empty.
    static std::string childPart();

    // The next line, or nothing once the child's output has ended or no line
    // came within the bound.
    std::optional<std::string> nextLine(std::chrono::milliseconds bound);
    // The exit code once the child has ended (128 and the signal for one
    // ended by a signal), or nothing when it still runs after the bound.
    std::optional<int> waitForEnd(std::chrono::milliseconds bound);

private:
    pid_t child = -1;
    int output = -1;
    std::string unread;
    std::optional<int> ended;
};
