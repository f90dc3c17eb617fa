#pragma once

#include "marlek_test_seams/seam_set.hpp"

#include <functional>

namespace test_seams {

// Moments of a handler table's head start that no event marks: a test holds
// a registration between the end of its wait and its leaving, and sees the
// next dispatch wait for it.
enum class HeadStartMoment {
    // A registration has queued its change for the dispatch that holds the
    // table and waits for it. Runs under the table's lock: record only.
    REGISTRATION_WAITS,
    // Its wait is over; its thread has yet to leave the table. Runs without
    // the table's lock and may block.
    REGISTRATION_LEAVES,
    // A dispatch waits before it starts for such registrations to leave.
    // Runs under the table's lock: record only.
    DISPATCH_WAITS_FOR_LEAVERS,
};

using HeadStartSeam = std::function<void(HeadStartMoment)>;

// Runs at every such moment of every table from now on; empty for none. Set
// it before the threads that meet those moments start, and clear it after
// they have ended.
void setHeadStartSeam(HeadStartSeam seam);

// Whether a seam is set, before each of those moments.
extern SeamSet headStartSeamSet;

void runHeadStartSeam(HeadStartMoment moment);

} // namespace test_seams
