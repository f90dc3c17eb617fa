#pragma once

// An event handler made by one of the Python factories.

#include "marlek_link_py/callback_bridge.hpp"
#include "marlek_link_py/callback_gate.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <memory>
#include <utility>

// The core's handler, plus the callable its raw callback calls, so that the
// handler's Python object can show it to the collector and clear it.
class PythonEventHandler : public MarlekLinkEventHandler {
public:
    PythonEventHandler(const MarlekLinkEventHandler& made, std::shared_ptr<PyCallableRef> callable)
        : MarlekLinkEventHandler(made.getEventType(), made.getRawCallback()), callable(std::move(callable))
    {
    }

    PyCallableRef& target() const { return *callable; }

    // The core handler that calls this one as the calls of link (see
    // CallbackGate), one per link. The one made last is kept, with the gate of
    // its link, which is all it holds besides this handler's own callback:
    // a handler registered and removed again and again with one link is
    // made once. Under the interpreter lock.
    std::shared_ptr<MarlekLinkEventHandler> forLink(const std::shared_ptr<const CallbackGate>& link)
    {
        if (madeForLink && madeFor == link.get()) {
            return madeForLink;
        }
        const auto raw = getRawCallback();
        madeForLink = std::make_shared<MarlekLinkEventHandler>(
            getEventType(), std::make_shared<RawCallback>(
                                callingFor(link, [raw](const boost::json::object& event) { (*raw)(event); })));
        madeFor = link.get();
        return madeForLink;
    }

private:
    std::shared_ptr<PyCallableRef> callable;
    // Kept alive by the callback of madeForLink.
    const CallbackGate* madeFor = nullptr;
    std::shared_ptr<MarlekLinkEventHandler> madeForLink;
};
