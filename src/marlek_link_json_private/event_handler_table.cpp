/*
 * Keeps a session's event callbacks by type and decides, under one lock, whether a change is
 * applied at once or queued for the dispatch that holds the table. A Dispatch is made per message.
 * It waits until no other dispatch holds the table and no thread whose change was applied is still
 * leaving, then reads its callback set without the lock. Every change made meanwhile, even one
 * from its own callbacks, is queued and applied in its destructor. What a change takes out goes
 * into a Released list declared before the lock, so it is destroyed after the lock is let go of.
 */
#include "marlek_link_json_private/event_handler_table.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_process/interruptible_waits.hpp"

#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/head_start_seam.hpp"
#endif

#include <iostream>
#include <mutex>
#include <utility>

template <typename Apply>
void EventHandlerTable::change(Apply&& apply, Wait wait)
{
    // Let go of after the lock.
    Released released;
    std::unique_lock lock(mutex);
    if (!held) {
        apply(released);
        return;
    }
    // Queued even on the holder's own thread: the dispatch reads its callback set without the
    // lock, so nothing may change that set before the destructor applies the queue.
    queued.emplace_back(std::forward<Apply>(apply));
    // The change's place in line. With queuedCount at 5 it gets 6; applyQueued sets appliedCount
    // to queuedCount, so the wait below ends once the holder has applied this change.
    const std::uint64_t number = ++queuedCount;
    // The holder's own thread returns at once, since it would wait for a dispatch that only ends
    // after it returns.
    if (wait == Wait::Never || holder == std::this_thread::get_id()) {
        return;
    }
    // Under the lock; a thread that looks at signals is not counted.
    const auto present = [this](bool waits) {
        if (waits) {
            ++changeWaiters;
        } else if (--changeWaiters == 0 && dispatchesWaiting != 0) {
            letGo.notify_all();
        }
    };
    present(true);
#ifdef MARLEK_TEST_SEAMS
    if (test_seams::headStartSeamSet()) {
        test_seams::runHeadStartSeam(test_seams::HeadStartMoment::REGISTRATION_WAITS);
    }
#endif
    InterruptibleWaits::wait(letGo, lock, [this, number] { return appliedCount >= number; }, present);
    // In a child made by fork during the wait the lock is let go of, and
    // the table is the parent's.
    if (!lock.owns_lock()) {
        return;
    }
#ifdef MARLEK_TEST_SEAMS
    if (test_seams::headStartSeamSet()) {
        lock.unlock();
        test_seams::runHeadStartSeam(test_seams::HeadStartMoment::REGISTRATION_LEAVES);
        lock.lock();
    }
#endif
    // Leaving ends the head start; the last thread to leave wakes a dispatch that waits to start.
    present(false);
}

void EventHandlerTable::applyQueued(Released& released)
{
    if (queued.empty()) {
        return;
    }
    // The queue is taken whole, leaving it empty. No other thread can add to it under the lock, so
    // every change counted so far is applied.
    auto changes = std::make_shared<std::vector<Change>>(std::exchange(queued, {}));
    for (Change& change : *changes) {
        change(released);
    }
    // What the changes hold goes with the rest.
    released.push_back(std::move(changes));
    appliedCount = queuedCount;
}

void EventHandlerTable::setCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback, Wait wait)
{
    change([this, type, callback](Released&) { callbacksByType[type].insert(callback); }, wait);
}

void EventHandlerTable::clearCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback, Wait wait)
{
    change([this, type, callback](Released& released) { removeCallback(type, callback, released); }, wait);
}

void EventHandlerTable::setHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                   std::optional<std::uint64_t> registration, Wait wait)
{
    change([this, handler, registration](Released& released) { changeHandler(handler, true, registration, released); },
           wait);
}

void EventHandlerTable::clearHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                     std::optional<std::uint64_t> registration, Wait wait)
{
    change(
        [this, handler, registration](Released& released) { changeHandler(handler, false, registration, released); },
        wait);
}

void EventHandlerTable::silenceCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    silence(callback, [this, type, callback](Released& released) { removeCallback(type, callback, released); });
}

void EventHandlerTable::silenceHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    // The raw callback is the mark, since it is the pointer a dispatch's callback set holds and
    // skips looks up.
    silence(handler->getRawCallback(),
            [this, handler](Released& released) { removeHandler(handler, released); });
}

template <typename Removal>
void EventHandlerTable::silence(const std::shared_ptr<EventCallback>& callback, Removal&& removal)
{
    if (!callback) {
        return;
    }
    Released released;
    const std::lock_guard lock(mutex);
    if (!held) {
        removal(released);
        return;
    }
    // The holder looks at the mark before each callback; the removal ends
    // it.
    if (silenced.insert(callback.get()).second) {
        silencedCount.fetch_add(1);
    }
    queued.emplace_back([this, callback, removal = std::forward<Removal>(removal)](Released& released) {
        if (silenced.erase(callback.get()) != 0) {
            silencedCount.fetch_sub(1);
        }
        removal(released);
    });
    // Counted like any queued change, though nobody waits for it.
    ++queuedCount;
}

void EventHandlerTable::startWith(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                                  std::uint64_t latestRegistration)
{
    const std::lock_guard lock(mutex);
    // The next numbered registration in order is then latestRegistration + 1.
    arrivedRegistrations = latestRegistration;
    for (const auto& handler : handlers) {
        handlerObjects.insert(handler);
        callbacksByType[handler->getEventType()].insert(handler->getRawCallback());
    }
}

void EventHandlerTable::clear()
{
    // Declared before the lock, so their destructors, which take what was swapped out, run after
    // it is let go of.
    decltype(callbacksByType) callbacks;
    decltype(handlerObjects) handlers;
    decltype(queued) changes;
    const std::lock_guard lock(mutex);
    callbacks.swap(callbacksByType);
    handlers.swap(handlerObjects);
    changes.swap(queued);
}

void EventHandlerTable::changeHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, bool registered,
                                      std::optional<std::uint64_t> registration, Released& released)
{
    // With arrivedRegistrations 4 and nothing ahead, registration 5 is only counted. If 7 comes
    // first, it records 7 for the handler and puts 7 ahead. A later 6 for the same handler is then
    // outdated: noteRegistrationArrived takes 6 and 7 in order, arrived becomes 7, the record is
    // erased, and 6 is not applied.
    if (registration && inOrderWithNoneAhead(*registration)) {
        // The latest change of every handler: nothing older can follow.
        arrivedRegistrations = *registration;
    } else if (registration) {
        auto [latest, first] = appliedRegistrations.try_emplace(handler.get(), *registration);
        const bool outdated = !first && latest->second > *registration;
        if (!outdated) {
            latest->second = *registration;
        }
        noteRegistrationArrived(*registration);
        if (outdated) {
            return;
        }
    }
    if (!registered) {
        removeHandler(handler, released);
        return;
    }
    // A second registration of the same handler object is reported and otherwise ignored.
    if (!handlerObjects.insert(handler).second) {
        std::cerr << "event handler already set" << std::endl;
        return;
    }
    callbacksByType[handler->getEventType()].insert(handler->getRawCallback());
}

void EventHandlerTable::removeCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback,
                                       Released& released)
{
    const auto callbacks = callbacksByType.find(type);
    if (callbacks != callbacksByType.end()) {
        // extract lets the shared_ptr move into released. An unknown type or callback releases
        // nothing.
        if (auto removed = callbacks->second.extract(callback)) {
            released.push_back(std::move(removed.value()));
        }
    }
}

void EventHandlerTable::removeHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, Released& released)
{
    // The object and its callback, in one allocation.
    released.reserve(released.size() + 2);
    if (auto removed = handlerObjects.extract(handler)) {
        released.push_back(std::move(removed.value()));
    }
    removeCallback(handler->getEventType(), handler->getRawCallback(), released);
}

void EventHandlerTable::noteRegistrationArrived(std::uint64_t registration)
{
    // The handlers a session starts with carry the number it starts after.
    if (registration <= arrivedRegistrations) {
        return;
    }
    registrationsAhead.insert(registration);
    while (!registrationsAhead.empty() && *registrationsAhead.begin() == arrivedRegistrations + 1) {
        registrationsAhead.erase(registrationsAhead.begin());
        ++arrivedRegistrations;
    }
    // Every change still to come is numbered higher than these: it wins
    // without them.
    std::erase_if(appliedRegistrations,
                  [this](const auto& entry) { return entry.second <= arrivedRegistrations; });
}

bool EventHandlerTable::inOrderWithNoneAhead(std::uint64_t registration) const
{
    return registration == arrivedRegistrations + 1 && registrationsAhead.empty() && appliedRegistrations.empty();
}

EventHandlerTable::Dispatch::Dispatch(EventHandlerTable& table, EventTypeEnum type) : table(table)
{
    std::unique_lock lock(table.mutex);
    // Only a dispatch of another thread holds it: the connection's thread
    // dispatches one message after the other. Threads still counted once
    // nobody holds it are those whose change was applied: they only have to
    // leave, which takes no lock but the table's.
    const auto free = [&table] { return !table.held && table.changeWaiters == 0; };
    // Counted while it waits, so that an ending dispatch, or the last thread to leave, wakes it.
    if (!free()) {
#ifdef MARLEK_TEST_SEAMS
        if (!table.held && test_seams::headStartSeamSet()) {
            test_seams::runHeadStartSeam(test_seams::HeadStartMoment::DISPATCH_WAITS_FOR_LEAVERS);
        }
#endif
        ++table.dispatchesWaiting;
        table.letGo.wait(lock, free);
        --table.dispatchesWaiting;
    }
    table.held = true;
    table.holder = std::this_thread::get_id();
    // An empty set is reported as none. The pointer stays valid while the table is held, because
    // every change meanwhile is queued.
    const auto callbacks = table.callbacksByType.find(type);
    if (callbacks != table.callbacksByType.end() && !callbacks->second.empty()) {
        registered = &callbacks->second;
    }
}

EventHandlerTable::Dispatch::~Dispatch()
{
    // Declared first, so what the changes took out is destroyed after the lock and after the
    // notification.
    Released released;
    bool told = false;
    {
        const std::lock_guard lock(table.mutex);
        table.applyQueued(released);
        table.held = false;
        table.holder = {};
        told = table.changeWaiters != 0 || table.dispatchesWaiting != 0;
    }
    if (told) {
        table.letGo.notify_all();
    }
}

bool EventHandlerTable::Dispatch::skips(const EventCallback* callback) const
{
    // silence raises the count under the lock before it returns, so only a nonzero count leads to
    // the lock and the set.
    if (table.silencedCount.load() == 0) {
        return false;
    }
    const std::lock_guard lock(table.mutex);
    return table.silenced.contains(callback);
}

std::size_t EventHandlerTable::Dispatch::registrationRecords() const
{
    // Read without the lock: while the table is held, only its holder changes these records.
    return table.appliedRegistrations.size() + table.registrationsAhead.size();
}
