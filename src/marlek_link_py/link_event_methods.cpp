// MarlekLink: the connection-status callback and the event handlers.
// Registrations may wait for a callback of the link that is running, whose
// dispatch holds the session's handler table; so they let the interpreter
// lock go meanwhile, and on the main thread a signal ends the wait. One made inside a callback of any link
// never waits: the core queues it, and it takes effect, in order, once the
// dispatch that holds the lock has ended.
//
// The link's Python side keeps the Python objects the link holds, for the
// collector; what it lets go of is released after the core has let go of
// its copies, so that the last reference to a callable never goes while the
// library holds a lock.

#include "marlek_link_py/blocking_call.hpp"
#include "marlek_link_py/callback_wait_call.hpp"
#include "marlek_link_py/callback_bridge.hpp"
#include "marlek_link_py/callback_gate.hpp"
#include "marlek_link_py/link_python_side.hpp"
#include "marlek_link_py/link_wrap.hpp"
#include "marlek_link_py/python_event_handler.hpp"

#include "marlek_link/marlek_link.hpp"

#include <pybind11/native_enum.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <memory>
#include <optional>

namespace py = pybind11;

namespace {

using Handler = std::shared_ptr<PythonEventHandler>;
using StatusCallable = py::typing::Callable<void(MarlekLinkConnectionStatusEnum)>;

void requireHandler(const Handler& handler)
{
    if (!handler) {
        throw py::type_error("event_handler must be a MarlekLinkEventHandler, not None");
    }
}

// One change of a handler's registration, the core's part without the
// interpreter lock (see LinkPythonSide::beginHandlerChange).
template <typename CoreChange>
void changeHandler(MarlekLink& link, const Handler& handler, bool registering, CoreChange coreChange)
{
    requireHandler(handler);
    const py::object object = py::cast(handler);
    const auto side = LinkPythonSide::of(link);
    const LinkPythonSide::HandlerChange change = side->beginHandlerChange(object, *handler);
    // Ended whatever the core's part does, with the lock held again; what
    // it lets go of goes after the core's copies, and before the argument.
    struct End {
        MarlekLink& link;
        LinkPythonSide& side;
        const LinkPythonSide::HandlerChange& change;
        const py::object& object;
        // Known once the core's part has returned.
        std::optional<bool> registered;
        ~End()
        {
            const py::object dropped = side.endHandlerChange(
                object, change, registered, [this] { return link.holdsEventHandler(change.forThisLink); });
        }
    } end{link, *side, change, object, std::nullopt};
    // Interrupted while a callback of the link runs, the change is made but
    // takes effect in the session once that callback has returned.
    callEndingCallbackWaits([&] { coreChange(change.forThisLink); });
    end.registered = registering;
}

void setEventHandler(MarlekLink& link, const Handler& handler)
{
    changeHandler(link, handler, true, [&](const auto& forThisLink) { link.setEventHandler(forThisLink); });
}

void clearEventHandler(MarlekLink& link, const Handler& handler)
{
    changeHandler(link, handler, false, [&](const auto& forThisLink) { link.clearEventHandler(forThisLink); });
}

void setConnectionStatusCallback(MarlekLink& link, const std::optional<StatusCallable>& callback)
{
    const auto side = LinkPythonSide::of(link);
    const auto callable = callback ? std::make_shared<PyCallableRef>(*callback) : nullptr;
    const auto previous = side->replaceStatusCallable(callable);
    if (callable) {
        link.setConnectionStatusCallback(
            callingFor(side->callbackGate(), PyCallback<MarlekLinkConnectionStatusEnum>(callable)));
    } else {
        link.setConnectionStatusCallback({});
    }
}

} // namespace

void add_link_event_methods(LinkClass& cls)
{
    cls.def("set_connection_status_callback", &setConnectionStatusCallback, py::arg("callback"),
            "\n    Set callback that will be called on connection status change.\n"
            "    Pass None to clear the callback.\n\n"
            "    :param callback: a callable taking a :class:`marlek_link.MarlekLinkConnectionStatusEnum`, or None\n");
    cls.def("set_event_handler", &setEventHandler, py::arg("event_handler"),
            "\n    Register an event handler.\n\n"
            "    Registered inside a callback of this or another link, it takes effect, in the order made, once\n"
            "    the event being handled has reached its handlers.\n\n"
            "    Elsewhere it waits for a callback of the link that is running: the calling thread must not hold\n"
            "    a lock that the link's callbacks take. On the main thread a signal (Ctrl-C) ends that wait with\n"
            "    the handler's exception; the handler is then registered, and is called from the event after the\n"
            "    one being handled on.\n\n"
            "    :param event_handler: a :class:`marlek_link.MarlekLinkEventHandler` created via a factory method\n");
    cls.def("clear_event_handler", &clearEventHandler, py::arg("event_handler"),
            "\n    Remove a previously registered event handler.\n\n"
            "    Removed inside a callback of this or another link, it takes effect, in the order made, once\n"
            "    the event being handled has reached its handlers.\n\n"
            "    Elsewhere it waits for a callback of the link that is running: the calling thread must not hold\n"
            "    a lock that the link's callbacks take. On the main thread a signal (Ctrl-C) ends that wait with\n"
            "    the handler's exception; the handler is then removed, and is called for no event after the one\n"
            "    being handled.\n\n"
            "    :param event_handler: a :class:`marlek_link.MarlekLinkEventHandler` previously passed to\n"
            "        :meth:`set_event_handler`\n");
}
