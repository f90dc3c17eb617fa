#pragma once

#include <stop_token>
#include <vector>

class LinkJsonSession;

// What threads that work for sessions wait for: one session's teardown
// (a callback of A disconnects B, which joins B's threads) or an answer that
// only a session's threads read (a callback of B waits for a reply on A).
// A wait for a thread that is itself waiting, through these, for the waiting
// thread would last for good, or until a time-out. So a teardown wait that
// would close such a ring is refused (its disconnect runs on a thread of its
// own instead), and one that a later wait for an answer closes a ring with
// ends at once: the answer's reader is then free to read it.
class TeardownWaits {
public:
    // Registers the calling thread's wait for target's threads, unless that
    // closes a ring; false then. Each true is followed by end(target).
    static bool begin(const LinkJsonSession* target);
    // Waits, after begin, until finish(target), a stop request, or a wait
    // for an answer that would close a ring through this wait. True when
    // the teardown finished.
    static bool await(const LinkJsonSession* target, std::stop_token stop);
    // The teardown of target has ended.
    static void finish(const LinkJsonSession* target);
    static void end(const LinkJsonSession* target);

    // For the library's tests, which must know they met the moment they aim
    // at: whether a thread has begun a teardown wait that still waits, and
    // whether a thread waits for an answer.
    static bool teardownAwaited();
    static bool answerAwaited();

    // The calling thread waits, for the scope of the object, for an answer
    // that target's threads read. Made before the request is sent: a wait
    // that would close a ring of waits for answers (a callback of A asks B
    // while one of B asks A) is not made, and the caller must not send.
    class AnswerWait {
    public:
        explicit AnswerWait(const LinkJsonSession* target);
        ~AnswerWait();
        AnswerWait(const AnswerWait&) = delete;
        AnswerWait& operator=(const AnswerWait&) = delete;

        bool closesRing() const { return ring; }

    private:
        const LinkJsonSession* const target;
        const bool registered;
        bool ring = false;
    };
};
