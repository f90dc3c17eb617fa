#pragma once

#include <cstddef>

namespace test_seams {

// The closing threads of SessionClosing not joined yet.
std::size_t unjoinedClosingThreads();
// The closes under way, on any thread.
std::size_t closesUnderWay();
// The closes under way that an exit made on the calling thread ends before
// OpenSSL cleans up: those on other threads, but for the closes of a session
// that the exiting thread stays inside (a callback that exits), which never
// end and touch nothing of its connection.
std::size_t closesTheExitEnds();
// The next count closing threads fail to start, as when the system has none
// to give.
void failClosingThreadStarts(unsigned count);

} // namespace test_seams
