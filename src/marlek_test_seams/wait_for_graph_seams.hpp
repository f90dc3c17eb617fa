#pragma once

namespace test_seams {

// What WaitForGraph holds, for tests that must know they met the moment
// they aim at: whether a thread has begun a wait for a close that still
// waits (a thread in no callback included, which the graph itself has no
// need to show), and whether a thread in a callback waits for an answer.
// WaitForGraphWatch waits for either.
bool closeAwaited();
bool answerAwaited();
// How many threads wait for a close right now.
unsigned closesAwaited();

} // namespace test_seams
