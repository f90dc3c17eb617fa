#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace test_seams {

// For tests that must know they met the moment they aim at (a thread has
// begun to wait for a close or for an answer, which no event of theirs
// shows): a wait that each registration in WaitForGraph wakes. A
// registration pays for the wake-up only while a test waits.
class WaitForGraphWatch {
public:
    // Called by WaitForGraph under its lock, once it has registered a wait.
    static void registered();

    // Waits until met() holds, looking again after every registration, for
    // at most bound or until stop is requested; met()'s last value. met()
    // may take WaitForGraph's lock (closeAwaited, answerAwaited).
    static bool until(const std::function<bool()>& met, std::chrono::steady_clock::duration bound,
                      std::stop_token stop = {});
};

} // namespace test_seams
