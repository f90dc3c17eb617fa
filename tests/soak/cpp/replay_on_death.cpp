#include "replay_on_death.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define MARLEK_SOAK_SANITIZED 1
#endif

namespace {

// Read by a signal handler: plain bytes, the length published last.
std::array<char, 256> line{};
std::atomic<std::size_t> length{0};

void writeLine()
{
    constexpr char prefix[] = "\nlink_soak: died in the round; replay with ";
    constexpr char atExit[] = "\nlink_soak: died after its rounds, in the process's exit\n";
    if (length == 0) {
        (void)!::write(STDERR_FILENO, atExit, sizeof atExit - 1);
        return;
    }
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, line.data(), length.load());
    (void)!::write(STDERR_FILENO, "\n", 1);
}

#ifndef MARLEK_SOAK_SANITIZED
void onCrash(int signal)
{
    writeLine();
    // The handler was reset on entry: the signal ends the process as it would have.
    std::raise(signal);
}
#endif

} // namespace

void installReplayOnDeath()
{
#ifdef MARLEK_SOAK_SANITIZED
    __sanitizer_set_death_callback(writeLine);
#else
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        sigaction(signal, &action, nullptr);
    }
#endif
}

void setReplayLine(std::string_view text)
{
    length = 0;
    const std::size_t count = std::min(text.size(), line.size());
    // An empty view may have no data at all, which memcpy must not get.
    if (count != 0) {
        std::memcpy(line.data(), text.data(), count);
    }
    length = count;
}
