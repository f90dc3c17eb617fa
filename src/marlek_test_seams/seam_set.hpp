#pragma once

#include <atomic>

namespace test_seams {

// Whether a test has set a seam, asked as a function is: all that the
// seam's moments cost while no test has, read without the seam's own lock.
class SeamSet {
public:
    bool operator()() const { return set.load(std::memory_order_relaxed); }
    void mark(bool isSet) { set = isSet; }

private:
    std::atomic<bool> set{false};
};

} // namespace test_seams
