/*
 * Registers, clears and silences event handlers and callbacks on the session's EventHandlerTable.
 * Each change goes through changeRegistrations, which drops it in a child made by fork. The wait
 * mode comes from registrationWait: threads inside a session's callbacks never wait, and other
 * threads wait for a running dispatch. setJobEventHandler always uses Never, and silencing takes
 * no wait mode.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json_private/event_handler_table.hpp"
#include "marlek_process/session_thread_scope.hpp"

#include <utility>

namespace {

// A thread that calls callbacks of a session never waits for a dispatch:
// its holder may be a callback of another session that is registering on
// this thread's session, or waiting for this thread.
EventHandlerTable::Wait registrationWait()
{
    // any() is true while this thread holds any session's scope, such as the one
    // callEventCallbacks opens around its callbacks.
    return SessionThreadScope::any() ? EventHandlerTable::Wait::Never : EventHandlerTable::Wait::ForDispatch;
}

} // namespace

template <typename Change>
void LinkJsonSession::changeRegistrations(Change&& change)
{
    // In a child made by fork the table may be in the middle of a parent
    // thread's change: every registration leaves it alone there.
    if (!inheritedByFork()) {
        // The change is called once, with the table, only when the session is not inherited by
        // fork.
        std::forward<Change>(change)(*eventHandlerTable);
    }
}

void LinkJsonSession::startWithHandlers(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                                        std::uint64_t latestRegistration)
{
    // This goes straight to the table and skips the fork check that every other method here
    // applies.
    eventHandlerTable->startWith(handlers, latestRegistration);
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    // The overloads without a registration number pass an empty optional to the table.
    changeRegistrations([&](EventHandlerTable& table) { table.setHandler(handler, std::nullopt, registrationWait()); });
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                      std::uint64_t registration)
{
    changeRegistrations([&](EventHandlerTable& table) { table.setHandler(handler, registration, registrationWait()); });
}

void LinkJsonSession::setEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    changeRegistrations([&](EventHandlerTable& table) { table.setCallback(type, callback, registrationWait()); });
}

void LinkJsonSession::setJobEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    // The wait mode is Never even on a thread outside any session scope, so this call never waits
    // for a running dispatch.
    changeRegistrations(
        [&](EventHandlerTable& table) { table.setCallback(type, callback, EventHandlerTable::Wait::Never); });
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    changeRegistrations(
        [&](EventHandlerTable& table) { table.clearHandler(handler, std::nullopt, registrationWait()); });
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                        std::uint64_t registration)
{
    changeRegistrations(
        [&](EventHandlerTable& table) { table.clearHandler(handler, registration, registrationWait()); });
}

void LinkJsonSession::clearEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    changeRegistrations([&](EventHandlerTable& table) { table.clearCallback(type, callback, registrationWait()); });
}

void LinkJsonSession::silenceEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    // The silence calls take no wait mode from this file, so a running callback is not waited for
    // here.
    changeRegistrations([&](EventHandlerTable& table) { table.silenceCallback(type, callback); });
}

void LinkJsonSession::silenceEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    changeRegistrations([&](EventHandlerTable& table) { table.silenceHandler(handler); });
}
