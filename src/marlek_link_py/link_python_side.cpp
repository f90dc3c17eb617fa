#include "marlek_link_py/link_python_side.hpp"

#include "marlek_link_py/blocking_call.hpp"
#include "marlek_link_py/interpreter_entry.hpp"
#include "marlek_link_py/process_exit.hpp"
#include "marlek_link_py/python_event_handler.hpp"

#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_process/fork_generation.hpp"
#include "marlek_link_json/link_json_session.hpp"
#include "marlek_link_private/session_closing.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace py = pybind11;

namespace {

// Guarded by the interpreter lock. Never destroyed: the sides hold Python
// references, which must not be let go of once the interpreter is gone.
std::map<const MarlekLink*, std::shared_ptr<LinkPythonSide>>& registry()
{
    static auto* const links = new std::map<const MarlekLink*, std::shared_ptr<LinkPythonSide>>();
    return *links;
}

} // namespace

LinkPythonSide::LinkPythonSide() : generation(forkGeneration()) {}

std::shared_ptr<LinkPythonSide> LinkPythonSide::of(MarlekLink& link)
{
    auto& side = registry()[&link];
    if (!side) {
        side = std::make_shared<LinkPythonSide>();
        if (process_exit::begun()) {
            link.shutDown();
        }
    }
    return side;
}

std::shared_ptr<LinkPythonSide> LinkPythonSide::find(const MarlekLink& link)
{
    const auto found = registry().find(&link);
    return found == registry().end() ? nullptr : found->second;
}

std::shared_ptr<LinkPythonSide> LinkPythonSide::forget(const MarlekLink& link)
{
    const auto found = registry().find(&link);
    if (found == registry().end()) {
        return nullptr;
    }
    auto side = std::move(found->second);
    registry().erase(found);
    return side;
}

void LinkPythonSide::closeAtOnce(const std::vector<std::pair<MarlekLink*, std::shared_ptr<LinkPythonSide>>>& links)
{
    std::vector<std::thread> closing;
    closing.reserve(links.size());
    for (const auto& entry : links) {
        const auto close = [&entry] { entry.second->atExit(*entry.first, &MarlekLink::disconnect); };
        try {
            closing.emplace_back(close);
        } catch (const std::system_error&) {
            close();
        }
    }
    for (auto& thread : closing) {
        thread.join();
    }
}

void LinkPythonSide::closeEveryLinkAtExit()
{
    // First, under the interpreter lock, which every callback takes to
    // start: none starts from here on.
    for (const auto& [link, side] : registry()) {
        side->letGo();
    }
    // Links made from here on are shut down as they are made.
    process_exit::begin();
    // Every close begun before, wherever it runs (a link dropped, let go of
    // in a callback, a disconnect that Ctrl-C ended), and every later one,
    // waits for no close frame's answer: nothing will read it.
    SessionClosing::cutShortForExit();
    std::vector<std::pair<MarlekLink*, std::shared_ptr<LinkPythonSide>>> open;
    for (const auto& [link, side] : registry()) {
        if (!side->inherited()) {
            open.emplace_back(const_cast<MarlekLink*>(link), side);
        }
    }
    // Let go of at the very end: a callable's last reference may be what
    // keeps a link alive, this one or another, whose destruction would come
    // back into the library while it holds a lock, or pull a link from under
    // this loop.
    std::vector<std::shared_ptr<PyCallableRef>> statusCallables;
    for (const auto& [link, side] : open) {
        statusCallables.push_back(side->replaceStatusCallable(nullptr));
        link->setConnectionStatusCallback({});
    }
    // Other Python threads run meanwhile and may destroy a link of the list:
    // its side, which the list keeps, then says so.
    const std::thread::id finalizingThread = std::this_thread::get_id();
    const bool closed = runUnlessInterrupted([&] {
        for (const auto& [link, side] : open) {
            side->atExit(*link, &MarlekLink::shutDown);
        }
        closeAtOnce(open);
        closeInterpreterEntry(finalizingThread);
    });
    if (!closed) {
        process_exit::endInterrupted();
    }
}

void LinkPythonSide::atExit(MarlekLink& link, void (MarlekLink::*step)())
{
    std::lock_guard lock(stateMutex);
    if (!linkGone && !inherited()) {
        (link.*step)();
    }
}

void LinkPythonSide::markLinkGone()
{
    std::lock_guard lock(stateMutex);
    linkGone = true;
}

bool LinkPythonSide::onSessionThread()
{
    return LinkJsonSession::inSessionCallback();
}

bool LinkPythonSide::inherited() const
{
    return generation != forkGeneration();
}

LinkPythonSide::HandlerChange LinkPythonSide::beginHandlerChange(py::object handler, PythonEventHandler& made)
{
    auto registration = std::ranges::find_if(registrations, [&](const Registration& r) { return r.handler.is(handler); });
    if (registration == registrations.end()) {
        registrations.push_back(Registration{std::move(handler), made.forLink(gate)});
        registration = std::prev(registrations.end());
    }
    const bool alone = registration->changing == 0;
    ++registration->changing;
    ++registration->begun;
    return HandlerChange{registration->forThisLink, alone ? registration->begun : 0};
}

py::object LinkPythonSide::endHandlerChange(py::handle handler, const HandlerChange& change,
                                            std::optional<bool> registered, const std::function<bool()>& heldByCore)
{
    const auto registration =
        std::ranges::find_if(registrations, [&](const Registration& r) { return r.handler.is(handler); });
    if (registration == registrations.end()) {
        // The link went meanwhile.
        return py::object();
    }
    --registration->changing;
    if (registration->changing != 0) {
        return py::object();
    }
    // In a child made by fork the core changes nothing.
    const bool alone = change.aloneAs != 0 && change.aloneAs == registration->begun && !inherited();
    if ((alone && registered) ? *registered : heldByCore()) {
        return py::object();
    }
    py::object dropped = std::move(registration->handler);
    registrations.erase(registration);
    return dropped;
}

std::shared_ptr<PyCallableRef> LinkPythonSide::replaceStatusCallable(std::shared_ptr<PyCallableRef> callable)
{
    return std::exchange(statusCallable, std::move(callable));
}

LinkPythonSide::PythonReferences LinkPythonSide::takePythonReferences()
{
    PythonReferences references{{}, std::exchange(statusCallable, nullptr)};
    for (auto& registration : std::exchange(registrations, {})) {
        references.handlers.push_back(std::move(registration.handler));
    }
    return references;
}

int LinkPythonSide::traverse(visitproc visit, void* arg) const
{
    for (const auto& registration : registrations) {
        Py_VISIT(registration.handler.ptr());
    }
    return statusCallable ? statusCallable->traverse(visit, arg) : 0;
}

void LinkPythonSide::finalize()
{
    gate->condemn();
}

void LinkPythonSide::clear()
{
    gate->letGo();
    // Only the status callable, which no other object reports. The handler
    // objects stay: the link is not their only holder (the core holds their
    // handlers too), so letting go of them here could free one before the
    // collector clears it, leaving its callable, a bound method for example,
    // to keep the link alive. Each clears its own callable instead.
    if (statusCallable) {
        statusCallable->clear();
    }
}

void LinkPythonSide::letGo()
{
    gate->letGo();
}

LinkPythonSide::Disconnecting::Disconnecting(const LinkPythonSide& side) : gate(side.gate)
{
    gate->beginDisconnect();
}

LinkPythonSide::Disconnecting::~Disconnecting()
{
    gate->endDisconnect();
}
