#pragma once

#include <stop_token>

// Lets a stop request end the calling thread's waits for a link's running
// callbacks (a disconnect's, a registration's), for the scope of the object:
// what a caller that must stay responsive (a main thread that looks at
// signals) sets up around such a call. An ended wait leaves its work to be
// done once the callback has returned; each wait says what that is.
class InterruptibleWaits {
public:
    explicit InterruptibleWaits(std::stop_token stop);
    ~InterruptibleWaits();
    InterruptibleWaits(const InterruptibleWaits&) = delete;
    InterruptibleWaits& operator=(const InterruptibleWaits&) = delete;

    // The stop token of the innermost scope; one that is never stopped
    // outside any.
    static std::stop_token current();

private:
    const std::stop_token stop;
    const InterruptibleWaits* const outer;
};
