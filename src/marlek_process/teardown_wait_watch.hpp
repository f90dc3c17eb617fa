#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

// For the library's tests, which must know they met the moment they aim at
// (a thread has begun to wait for a teardown or for an answer, which no
// event of theirs shows): a wait that each registration in TeardownWaits
// wakes. A registration pays for the wake-up only while a test waits.
class TeardownWaitWatch {
public:
    // Called by TeardownWaits under its lock, once it has registered a wait.
    static void registered();

    // Waits until met() holds, looking again after every registration, for
    // at most bound or until stop is requested; met()'s last value. met()
    // may take TeardownWaits' lock (teardownAwaited, answerAwaited).
    static bool until(const std::function<bool()>& met, std::chrono::steady_clock::duration bound,
                      std::stop_token stop = {});
};
