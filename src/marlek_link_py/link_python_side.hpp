#pragma once

// What the Python layer keeps beside each core link: the Python objects the
// link holds (for the collector), and what keeps calls from several Python
// threads, from the link's own callbacks and from the exit hook from
// racing or waiting for themselves.

#include "marlek_link_json/fork_aware_mutex.hpp"
#include "marlek_link_py/callback_bridge.hpp"
#include "marlek_link_py/callback_gate.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MarlekLink;
class MarlekLinkEventHandler;
class PythonEventHandler;

// Unless said otherwise, every function here needs the interpreter lock,
// which also guards the registry of links and the Python references. A side
// is let go of under that lock too, or after its references have been
// taken.
class LinkPythonSide {
public:
    LinkPythonSide();
    LinkPythonSide(const LinkPythonSide&) = delete;
    LinkPythonSide& operator=(const LinkPythonSide&) = delete;

    // Created on first use, which the link's constructor makes, so that the
    // side knows the process the link was made in; gone with forget. A link
    // made once the interpreter's exit has begun is shut down here, as the
    // exit hook shuts down the others.
    static std::shared_ptr<LinkPythonSide> of(MarlekLink& link);
    // Null for a link never seen.
    static std::shared_ptr<LinkPythonSide> find(const MarlekLink& link);
    static std::shared_ptr<LinkPythonSide> forget(const MarlekLink& link);

    // The module's exit hook, while the interpreter is still intact. From
    // its first step no call starts new work (process_exit.hpp) and no
    // callback of any link starts, and every close under way (of a link
    // dropped, let go of in a callback, or whose disconnect Ctrl-C ended)
    // waits no more for the close frame's answer than a moment. It drops
    // every status callback, shuts down every link of this process (so
    // that every call waiting on one ends, and every later call fails at
    // once: no callback that calls another link keeps the closing below
    // waiting), then closes them all at
    // once, each on a thread of its own, without waiting for the close
    // frames' answers (MarlekLink::shutDown): the exit waits for the longest
    // running callback, not for their sum. So no thread of theirs is left in
    // a Python callback; then it shuts the library's threads out of Python
    // (closeInterpreterEntry). Waits without the lock; on the main thread,
    // a signal handler that raises meanwhile ends the process
    // (process_exit::endInterrupted). Links inherited by a child made by
    // fork are left alone: their threads are the parent's.
    static void closeEveryLinkAtExit();

    // True on a thread of one of the library's sessions, that is inside one
    // of their callbacks: there a call that waits for the session's threads
    // or locks would wait for itself. Without the lock too.
    static bool onSessionThread();

    // A link of the parent, in a child made by fork. Without the lock too.
    bool inherited() const;

    // A handler's registration with the link changes in two steps around
    // the core's change. beginHandlerChange gives the core handler to
    // register or remove: one per handler and link, which marks the calls
    // it makes as this link's (PythonEventHandler::forLink).
    // endHandlerChange, once the core's change has ended, keeps the Python
    // object exactly while the core holds that handler, and hands back what
    // is no longer kept, for the caller to let go of after the core's
    // copies. So the link keeps what the core calls, in whatever order
    // concurrent changes reached the core: the last to end reads the core's
    // last word (heldByCore). A change that no other change of the handler
    // with the link overlapped needs no reading: the core holds the handler
    // exactly when that change registered it (registered, known once the
    // core's part has returned).
    struct HandlerChange {
        std::shared_ptr<MarlekLinkEventHandler> forThisLink;
        // The count of changes begun with this one, when no other was under
        // way as it began; 0 otherwise.
        std::uint64_t aloneAs = 0;
    };
    HandlerChange beginHandlerChange(pybind11::object handler, PythonEventHandler& made);
    pybind11::object endHandlerChange(pybind11::handle handler, const HandlerChange& change,
                                      std::optional<bool> registered, const std::function<bool()>& heldByCore);
    // The status callback's callable (null for none); the previous one is
    // handed back like a dropped handler.
    std::shared_ptr<PyCallableRef> replaceStatusCallable(std::shared_ptr<PyCallableRef> callable);
    // What the link's calls into Python check.
    std::shared_ptr<const CallbackGate> callbackGate() const { return gate; }

    // Everything above, handed over when the link goes.
    struct PythonReferences {
        std::vector<pybind11::object> handlers;
        std::shared_ptr<PyCallableRef> statusCallable;
    };
    PythonReferences takePythonReferences();

    // The collector's slots of the link's object: each reference above is
    // reported here and nowhere else. Finalizing lets the link go until
    // the collection has ended, clearing for good (see CallbackGate); clearing
    // also breaks what the link alone can break. Neither takes a lock of the library: the connection's thread
    // may hold one while it waits for the interpreter lock.
    int traverse(visitproc visit, void* arg) const;
    void finalize();
    void clear();
    // The link's deallocation has begun.
    void letGo();

    // For the scope of the object, made and ended under the interpreter
    // lock around a disconnect of the link: none of its callbacks starts
    // from the call on, also before the core has silenced the session.
    class Disconnecting {
    public:
        explicit Disconnecting(const LinkPythonSide& side);
        ~Disconnecting();
        Disconnecting(const Disconnecting&) = delete;
        Disconnecting& operator=(const Disconnecting&) = delete;

    private:
        const std::shared_ptr<CallbackGate> gate;
    };

    // Serialises the connects of the link: a second one would replace the
    // session of the first while it connects. Held for a whole connect,
    // without the interpreter lock; nothing else takes it.
    ForkAwareMutex connectMutex;

    // Called once the link is about to be deleted, without the interpreter
    // lock: waits while the exit hook works on the link, which then leaves
    // it alone.
    void markLinkGone();

private:
    // One step of the exit hook for the link, without the interpreter lock,
    // unless the link is gone or inherited.
    void atExit(MarlekLink& link, void (MarlekLink::*step)());
    // The last step of the exit hook: closes the links at once, each on a
    // thread of its own, so that the exit waits for the slowest of them, not
    // for their sum. A link no thread can be had for is closed here.
    static void closeAtOnce(const std::vector<std::pair<MarlekLink*, std::shared_ptr<LinkPythonSide>>>& links);

    // Guards linkGone, and the link's life while the exit hook uses it.
    // Taken without the interpreter lock, and held for moments but by the
    // exit hook, which closes the link under it.
    ForkAwareMutex stateMutex;
    bool linkGone = false;

    const std::uint64_t generation;
    const std::shared_ptr<CallbackGate> gate = std::make_shared<CallbackGate>();

    struct Registration {
        pybind11::object handler;
        std::shared_ptr<MarlekLinkEventHandler> forThisLink;
        // Changes begun and not ended: the entry, and with it the core
        // handler they change, stays while there are any.
        unsigned changing = 0;
        // Changes begun since the entry was made.
        std::uint64_t begun = 0;
    };
    std::vector<Registration> registrations;
    std::shared_ptr<PyCallableRef> statusCallable;
};
