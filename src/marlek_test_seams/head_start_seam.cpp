#include "marlek_test_seams/head_start_seam.hpp"

#include <utility>

namespace test_seams {

namespace detail {
std::atomic<bool> headStartSeamSet{false};
} // namespace detail

namespace {

// Set while no thread meets a moment, so read without a lock.
HeadStartSeam currentSeam;

} // namespace

void setHeadStartSeam(HeadStartSeam seam)
{
    currentSeam = std::move(seam);
    detail::headStartSeamSet = static_cast<bool>(currentSeam);
}

void runHeadStartSeam(HeadStartMoment moment)
{
    if (currentSeam) {
        currentSeam(moment);
    }
}

} // namespace test_seams
