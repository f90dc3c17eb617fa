#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// What the actors of a round did last and what each is doing now: printed
// when the round hangs, so that its sequence can be read back.
class SoakTrace {
public:
    using Clock = std::chrono::steady_clock;

    // The actor of this thread starts the step; returns when it began.
    Clock::time_point begin(const std::string& step);
    void end(Clock::time_point began);

    // Every step still running, with how long it has, and the last steps.
    std::string dump() const;

private:
    static constexpr std::size_t kKept = 400;

    struct Running {
        std::string step;
        Clock::time_point since;
    };

    mutable std::mutex mutex;
    Clock::time_point start = Clock::now();
    std::deque<std::string> last;
    // By thread; a callback nests in the step of its thread's caller.
    std::multimap<std::thread::id, Running> running;
};
