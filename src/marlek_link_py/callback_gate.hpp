#pragma once

// Whether a link's callbacks may still start. A link is let go of when the
// collector finalizes or clears it, it is deallocated, or the interpreter
// exits; from then on the bridge starts none of its callbacks, nor while a
// disconnect of the link runs. Marked and read under the
// interpreter lock only, so that no callback starts after the mark.
//
// A collection is the hard case: it clears the objects of a cycle one by
// one, and any of those steps may let the interpreter lock go (a link's
// deallocation closes its connection without it). A connection thread
// must then not call into the half-cleared objects. Every link of a cycle
// is finalized before any object of it is cleared, so the finalization
// marks the link; one that the finalization of another object brought back
// to life is unmarked once the collection has ended.

#include <Python.h>

#include <memory>
#include <utility>

class CallbackGate : public std::enable_shared_from_this<CallbackGate> {
public:
    // For good.
    void letGo();
    // Until the running collection ends, unless let go of meanwhile.
    void condemn();
    // Called once each collection has ended.
    static void collectionEnded();
    // Around a disconnect of the link, which silences its session only once
    // it has let the interpreter lock go: no callback of the link starts
    // from the call on. Calls may overlap.
    void beginDisconnect();
    void endDisconnect();

    // Marks the thread as calling on behalf of a link, for the scope of the
    // object (scopes nest: a callback may make another link call back).
    class Calling {
    public:
        explicit Calling(const CallbackGate& link);
        ~Calling();
        Calling(const Calling&) = delete;
        Calling& operator=(const Calling&) = delete;

    private:
        const CallbackGate* const previous;
    };

    // False when the link the thread is calling for has been let go of, or
    // is being disconnected.
    static bool callsAllowedOnThisThread();

private:
    enum class State { Held, Condemned, LetGo };
    State state = State::Held;
    unsigned disconnecting = 0;
};

// The callback, called as one of the link's calls.
template <typename Callback>
auto callingFor(std::shared_ptr<const CallbackGate> link, Callback callback)
{
    return [link = std::move(link), callback = std::move(callback)](auto&&... args) {
        const CallbackGate::Calling calling(*link);
        callback(std::forward<decltype(args)>(args)...);
    };
}
