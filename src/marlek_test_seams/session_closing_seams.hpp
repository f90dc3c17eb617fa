#pragma once

#include <cstddef>

namespace test_seams {

// The closing threads of SessionClosing not joined yet.
std::size_t unjoinedClosingThreads();
// The closes under way, on any thread.
std::size_t closesUnderWay();
// The closes under way on threads other than the calling one: what an exit
// made inside a callback of a close still waits for.
std::size_t closesUnderWayElsewhere();
// The next count closing threads fail to start, as when the system has none
// to give.
void failClosingThreadStarts(unsigned count);

} // namespace test_seams
