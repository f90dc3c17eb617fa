#include "marlek_test_seams/head_start_seam.hpp"

#include <utility>

namespace test_seams {

SeamSet headStartSeamSet;

namespace {

// Set while no thread meets a moment, so read without a lock.
HeadStartSeam currentSeam;

} // namespace

void setHeadStartSeam(HeadStartSeam seam)
{
    currentSeam = std::move(seam);
    headStartSeamSet.mark(static_cast<bool>(currentSeam));
}

void runHeadStartSeam(HeadStartMoment moment)
{
    if (currentSeam) {
        currentSeam(moment);
    }
}

} // namespace test_seams
