#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A moment that one of a test's threads marks and others wait for, with a
// bound: woken by the mark, rather than spinning until a flag turns.
class EventFlag {
public:
    void set();
    bool isSet() const;
    // Whether it was set within the bound.
    bool waitFor(std::chrono::steady_clock::duration bound) const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool marked = false;
};
