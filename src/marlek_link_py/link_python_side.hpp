#pragma once

// What the Python layer keeps beside each core link: the Python objects the
// link holds (for the collector), and what keeps calls from several Python
// threads, from the link's own callbacks and from the exit hook from
// racing or waiting for themselves.

#include "marlek_link_json/fork_aware_mutex.hpp"
#include "marlek_link_py/callback_bridge.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <vector>

class MarlekLink;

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
    // its first step no call starts new work (process_exit.hpp). It drops
    // every status callback, shuts down every link of this process (so that
    // every call waiting on one ends, and every later call fails at once: no
    // callback that calls another link keeps the closing below waiting),
    // then closes them, so that no thread of theirs is left in a Python
    // callback, and shuts the library's threads out of Python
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

    // The Python objects of the handlers registered with the link, each
    // once. The one dropped is handed back, for the caller to let go of
    // once the core has let go of the handler.
    void keepHandler(pybind11::object handler);
    pybind11::object dropHandler(pybind11::handle handler);
    // The status callback's callable (null for none); the previous one is
    // handed back like a dropped handler.
    std::shared_ptr<PyCallableRef> replaceStatusCallable(std::shared_ptr<PyCallableRef> callable);

    // Everything above, handed over when the link goes.
    struct PythonReferences {
        std::vector<pybind11::object> handlers;
        std::shared_ptr<PyCallableRef> statusCallable;
    };
    PythonReferences takePythonReferences();

    // The collector's slots of the link's object: each reference above is
    // reported here and nowhere else. Clearing breaks what the link alone
    // can break, and takes no lock of the library: the connection's thread
    // may hold one while it waits for the interpreter lock.
    int traverse(visitproc visit, void* arg) const;
    void clear();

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

    // Guards linkGone, and the link's life while the exit hook uses it.
    // Taken without the interpreter lock, and held for moments but by the
    // exit hook, which closes the link under it.
    ForkAwareMutex stateMutex;
    bool linkGone = false;

    const std::uint64_t generation;
    std::vector<pybind11::object> handlers;
    std::shared_ptr<PyCallableRef> statusCallable;
};
