#include "marlek_link_json/link_json_session.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json_private/event_handler_table.hpp"
#include "marlek_process/session_thread_scope.hpp"

namespace {

// A thread that calls callbacks of a session never waits for a dispatch:
// its holder may be a callback of another session that is registering on
// this thread's session, or waiting for this thread.
EventHandlerTable::Wait registrationWait()
{
    return SessionThreadScope::any() ? EventHandlerTable::Wait::Never : EventHandlerTable::Wait::ForDispatch;
}

} // namespace

// In a child made by fork the table may be in the middle of a parent
// thread's change: each of these leaves it alone there.

void LinkJsonSession::startWithHandlers(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                                        std::uint64_t latestRegistration)
{
    eventHandlerTable->startWith(handlers, latestRegistration);
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    if (!inheritedByFork()) {
        eventHandlerTable->setHandler(handler, std::nullopt, registrationWait());
    }
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                      std::uint64_t registration)
{
    if (!inheritedByFork()) {
        eventHandlerTable->setHandler(handler, registration, registrationWait());
    }
}

void LinkJsonSession::setEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    if (!inheritedByFork()) {
        eventHandlerTable->setCallback(type, callback, registrationWait());
    }
}

void LinkJsonSession::setJobEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    if (!inheritedByFork()) {
        eventHandlerTable->setCallback(type, callback, EventHandlerTable::Wait::Never);
    }
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    if (!inheritedByFork()) {
        eventHandlerTable->clearHandler(handler, std::nullopt, registrationWait());
    }
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                        std::uint64_t registration)
{
    if (!inheritedByFork()) {
        eventHandlerTable->clearHandler(handler, registration, registrationWait());
    }
}

void LinkJsonSession::clearEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    if (!inheritedByFork()) {
        eventHandlerTable->clearCallback(type, callback, registrationWait());
    }
}

void LinkJsonSession::silenceEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    if (!inheritedByFork()) {
        eventHandlerTable->silenceCallback(type, callback);
    }
}

void LinkJsonSession::silenceEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    if (!inheritedByFork()) {
        eventHandlerTable->silenceHandler(handler);
    }
}
