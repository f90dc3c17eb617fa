#include "marlek_link_json/link_json_session.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json_private/handler_unlock_seam.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/session_thread_scope.hpp"

#include <boost/json.hpp>
#include <boost/scope/scope_exit.hpp>

#include <atomic>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <utility>

namespace {

boost::json::parse_options incomingParseOptions()
{
    boost::json::parse_options options;
    options.max_depth = 32;
    options.numbers = boost::json::number_precision::precise;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.allow_invalid_utf8 = false;
    options.allow_invalid_utf16 = false;
    options.allow_infinity_and_nan = true;
    return options;
}

// One failing callback must not keep the message from the others.
void callEventCallback(const LinkJsonSession::EventCallback& callback, const boost::json::object& event)
{
    try {
        callback(event);
    } catch (const std::exception& e) {
        std::cerr << "event callback failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "event callback failed" << std::endl;
    }
}

} // namespace

void LinkJsonSession::dispatchIncommingJson(const std::string& text)
{
    // Whatever a message or a callback raises costs that message only: left
    // to escape, it would end the connection's receive loop.
    try {
        boost::system::error_code parseError;
        const boost::json::value message = boost::json::parse(text, parseError, {}, incomingParseOptions());
        if (parseError) {
            std::cerr << "issue parsing incomming json " << parseError.what() << std::endl;
            return;
        }
        boost::system::error_code pointerError;
        const boost::json::value* type = message.find_pointer("/type", pointerError);
        if (!type || !type->is_string() || !message.is_object()) {
            std::cerr << "missing property 'type'" << std::endl;
            return;
        }
        const boost::json::string& typeName = type->get_string();
        if (typeName == "EVENT") {
            handleEvent(message.get_object());
        } else if (typeName == "REPLY") {
            handleReply(message.get_object());
        } else if (typeName == "JOB_DONE") {
            handleJobDone(message.get_object());
        } else {
            std::cout << "received unknown type" << boost::json::serialize(*type) << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "issue handling incomming json " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "issue handling incomming json" << std::endl;
    }
}

void LinkJsonSession::dispatchIncommingBinary(std::string&& data)
{
    try {
        // Taken out whatever the receiver does, so that a second message
        // cannot reach it; called outside the lock.
        std::shared_ptr<DownloadCallback> receiver;
        {
            std::lock_guard lock(pendingDownloadMutex);
            receiver = std::exchange(pendingDownload, nullptr);
        }
        if (receiver && *receiver) {
            (*receiver)(std::move(data), std::nullopt);
        }
    } catch (const std::exception& e) {
        std::cerr << "issue handling incomming binary message " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "issue handling incomming binary message" << std::endl;
    }
}

void LinkJsonSession::handleReply(const boost::json::object& message)
{
    const auto* requestId = message.if_contains("request_id");
    if (requestId && requestId->is_string()) {
        resolvePendingRequest(requestId->get_string(), message);
    }
}

void LinkJsonSession::handleJobDone(const boost::json::object& message)
{
    const auto* requestId = message.if_contains("request_id");
    if (!requestId || !requestId->is_string()) {
        return;
    }
    resolvePendingJob(requestId->get_string(), message);
    callEventCallbacks(EventTypeEnum::JOB_DONE, message);
}

void LinkJsonSession::handleEvent(const boost::json::object& message)
{
    const auto* eventValue = message.if_contains("event");
    if (!eventValue || !eventValue->is_object()) {
        return;
    }
    const boost::json::object& event = eventValue->get_object();
    const auto* typeValue = event.if_contains("type");
    if (!typeValue || !typeValue->is_string()) {
        return;
    }
    const auto type = eventTypeFromName(typeValue->get_string());
    if (!type) {
        return;
    }
    callEventCallbacks(*type, event);
}

void LinkJsonSession::callEventCallbacks(EventTypeEnum type, const boost::json::object& message)
{
    letWaitingChangesGo();
    std::unique_lock lock(eventHandlersMutex);
    // A change queued before, also by this thread while another held the
    // lock, takes effect before this dispatch.
    while (handlerChangesQueued()) {
        applyQueuedChangesAndUnlock(lock);
        lock = std::unique_lock(eventHandlersMutex);
    }
    const auto handlers = eventHandlers.find(type);
    if (handlers != eventHandlers.end()) {
        const SessionThreadScope scope(sessionIdentity, SessionThreadScope::Kind::DISPATCH);
        // Counted before the look at silenced, which a let-go sets before
        // it asks callbackRunning: one of the two sees the other.
        runningCallbacks.fetch_add(1);
        const boost::scope::scope_exit notRunning([this] { runningCallbacks.fetch_sub(1); });
        for (const auto& callback : handlers->second) {
            // Let go of meanwhile, by one of these callbacks, say.
            if (silenced) {
                break;
            }
            if (callback && *callback && !silencedCallback(callback.get())) {
                callEventCallback(*callback, message);
            }
        }
    }
    // What the callbacks asked for, and what other threads queued meanwhile.
    applyQueuedChangesAndUnlock(lock);
}

template <typename Change>
void LinkJsonSession::changeEventHandlers(Change&& change, bool waitsForDispatch)
{
    // The tables may be in the middle of a parent thread's change.
    if (inheritedByFork()) {
        return;
    }
    // A dispatching thread holds the lock itself.
    if (!SessionThreadScope::dispatching(sessionIdentity)) {
        // Let go of after the lock: a callable's destructor may call the
        // session.
        Released released;
        std::unique_lock lock(eventHandlersMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            if (const auto number = numberUnlessQueued()) {
                // Nothing is ahead of the change, and nobody waits for it.
                change(released);
                appliedHandlerChangeCount.store(*number);
                applyQueuedChangesAndUnlock(lock);
                return;
            }
        }
    }
    queueHandlerChange(HandlerChange(std::forward<Change>(change)), waitsForDispatch);
}

std::optional<std::uint64_t> LinkJsonSession::numberUnlessQueued()
{
    std::lock_guard queueLock(queuedHandlerChangesMutex);
    if (!queuedHandlerChanges.empty()) {
        return std::nullopt;
    }
    return ++queuedHandlerChangeCount;
}

void LinkJsonSession::queueHandlerChange(HandlerChange change, bool waitsForDispatch)
{
    std::uint64_t number = 0;
    {
        std::lock_guard queueLock(queuedHandlerChangesMutex);
        queuedHandlerChanges.push_back(std::move(change));
        number = ++queuedHandlerChangeCount;
        handlerChangesWaiting = true;
    }
    if (SessionThreadScope::dispatching(sessionIdentity)) {
        // The lock is held by this very thread, around the callback that
        // asks for the change: the dispatch applies it when it ends.
        return;
    }
    // Applied here when the lock is free; otherwise its holder applies it
    // before letting go. The fence pairs with the one after unlocking in
    // applyQueuedChangesAndUnlock.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::unique_lock lock(eventHandlersMutex, std::try_to_lock);
    const bool leftToHolder = !lock.owns_lock();
    applyQueuedChangesAndUnlock(lock);
    // A thread that calls callbacks of a session never waits here: the
    // holder may be a callback of another session that is registering on
    // this thread's session, or waiting for this thread.
    if (!leftToHolder || !waitsForDispatch || SessionThreadScope::any()) {
        return;
    }
    // The holder is a dispatch, which applies the change as it ends, before
    // the next one starts, or a short change of another thread. An ended
    // interruptible wait leaves the change queued, as a callback's thread
    // does: it takes effect all the same.
    // Counted before the look at the count applied, which the applier
    // writes before it looks at the waiters: one of the two sees the other.
    // Once applied, the next dispatch lets this thread go first (see
    // letWaitingChangesGo). A thread that looks is not counted.
    const auto present = [this, number](bool waiting) {
        if (waiting) {
            waitingHandlerChanges.insert(number);
            handlerChangeWaiters.fetch_add(1);
            return;
        }
        waitingHandlerChanges.erase(number);
        handlerChangeWaiters.fetch_sub(1);
        handlerChangesApplied.notify_all();
    };
    std::unique_lock queueLock(queuedHandlerChangesMutex);
    present(true);
    InterruptibleWaits::wait(
        handlerChangesApplied, queueLock, [this, number] { return appliedHandlerChangeCount.load() >= number; },
        present);
    // A child made by fork meanwhile leaves the parent's tables alone.
    if (queueLock.owns_lock()) {
        present(false);
    }
}

void LinkJsonSession::letWaitingChangesGo()
{
    if (handlerChangeWaiters.load() == 0) {
        return;
    }
    // Those whose change is applied only have to leave; taking the lock
    // first would make them wait again, for the interpreter's lock of a
    // Python callback, say.
    std::unique_lock queueLock(queuedHandlerChangesMutex);
    handlerChangesApplied.wait(queueLock, [this] {
        return waitingHandlerChanges.empty() || *waitingHandlerChanges.begin() > appliedHandlerChangeCount.load();
    });
}

bool LinkJsonSession::handlerChangesQueued() const
{
    return handlerChangesWaiting.load();
}

void LinkJsonSession::applyQueuedChanges(std::vector<HandlerChange>& applied, Released& released)
{
    // A change its thread is queuing right now, unseen here, is not lost:
    // that thread finds the lock taken, and either waits for it or leaves
    // the change to the look after unlocking.
    std::uint64_t taken = 0;
    const auto takeQueued = [this, &taken] {
        std::vector<HandlerChange> changes;
        if (handlerChangesQueued()) {
            std::lock_guard queueLock(queuedHandlerChangesMutex);
            changes = std::exchange(queuedHandlerChanges, {});
            taken = queuedHandlerChangeCount;
            handlerChangesWaiting = false;
        }
        return changes;
    };
    for (auto changes = takeQueued(); !changes.empty(); changes = takeQueued()) {
        for (auto& change : changes) {
            change(released);
        }
        // The first batch is kept whole, which spares an allocation per change.
        if (applied.empty()) {
            applied = std::move(changes);
        } else {
            applied.insert(applied.end(), std::make_move_iterator(changes.begin()),
                           std::make_move_iterator(changes.end()));
        }
    }
    if (taken == 0) {
        return;
    }
    appliedHandlerChangeCount.store(taken);
    if (handlerChangeWaiters.load() == 0) {
        return;
    }
    // Taken once, so that a waiter is either before its look at the count
    // or inside its wait.
    {
        const std::lock_guard queueLock(queuedHandlerChangesMutex);
    }
    handlerChangesApplied.notify_all();
}

void LinkJsonSession::applyQueuedChangesAndUnlock(std::unique_lock<ForkAwareMutex>& lock)
{
    while (lock.owns_lock()) {
        {
            // The changes and what they took out go after the lock: a
            // callable's destructor may call the session.
            std::vector<HandlerChange> applied;
            Released released;
            {
                const std::unique_lock held = std::move(lock);
                applyQueuedChanges(applied, released);
                if (handlerUnlockSeamSet()) {
                    runHandlerUnlockSeam({*this, appliedRegistrations.size() + registrationsAhead.size()});
                }
            }
        }
        // A change queued after the last look found the lock taken and left
        // it to this thread. Its thread raised the flag and then tried the
        // lock; this one let go of the lock and then reads the flag. Each
        // side puts a seq_cst fence between its two steps, and the fences
        // fall in one total order: when the queuing thread's comes first,
        // this read sees the flag (or a later write, made by a holder that
        // took the queue); when this one comes first, the try sees the lock
        // let go of, and the queuing thread applies the change itself or
        // fails against a later holder, which then comes here in turn.
        // Weaker orders would let each side miss the other's step.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!handlerChangesQueued()) {
            return;
        }
        // Taken meanwhile, its holder applies the change.
        lock = std::unique_lock(eventHandlersMutex, std::try_to_lock);
    }
}

void LinkJsonSession::noteRegistrationArrived(std::uint64_t registration)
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

bool LinkJsonSession::inOrderWithNoneAhead(std::uint64_t registration) const
{
    return registration == arrivedRegistrations + 1 && registrationsAhead.empty() && appliedRegistrations.empty();
}

void LinkJsonSession::startWithHandlers(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                                        std::uint64_t latestRegistration)
{
    arrivedRegistrations = latestRegistration;
    for (const auto& handler : handlers) {
        handlerObjects.insert(handler);
        eventHandlers[handler->getEventType()].insert(handler->getRawCallback());
    }
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    changeHandlerObject(handler, true, std::nullopt);
}

void LinkJsonSession::setEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                      std::uint64_t registration)
{
    changeHandlerObject(handler, true, registration);
}

void LinkJsonSession::setEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    changeEventHandlers([this, type, callback](Released&) { eventHandlers[type].insert(callback); });
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    changeHandlerObject(handler, false, std::nullopt);
}

void LinkJsonSession::clearEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                        std::uint64_t registration)
{
    changeHandlerObject(handler, false, registration);
}

void LinkJsonSession::changeHandlerObject(const std::shared_ptr<MarlekLinkEventHandler>& handler, bool registered,
                                          std::optional<std::uint64_t> registration)
{
    changeEventHandlers([this, handler, registered, registration](Released& released) {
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
            removeHandlerObject(handler, released);
            return;
        }
        if (!handlerObjects.insert(handler).second) {
            std::cerr << "event handler already set" << std::endl;
            return;
        }
        eventHandlers[handler->getEventType()].insert(handler->getRawCallback());
    });
}

void LinkJsonSession::clearEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    changeEventHandlers(
        [this, type, callback](Released& released) { removeCallback(type, callback, released); });
}

void LinkJsonSession::silenceEventHandler(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback)
{
    silenceCallback(callback,
                    [this, type, callback](Released& released) { removeCallback(type, callback, released); });
}

void LinkJsonSession::silenceEventHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler)
{
    silenceCallback(handler->getRawCallback(),
                    [this, handler](Released& released) { removeHandlerObject(handler, released); });
}

void LinkJsonSession::silenceCallback(const std::shared_ptr<EventCallback>& callback, HandlerChange removal)
{
    if (!callback || inheritedByFork()) {
        return;
    }
    {
        std::lock_guard queueLock(queuedHandlerChangesMutex);
        if (silencedCallbacks.insert(callback.get()).second) {
            silencedCallbackCount.fetch_add(1);
        }
    }
    changeEventHandlers(
        [this, callback, removal = std::move(removal)](Released& released) {
            {
                std::lock_guard queueLock(queuedHandlerChangesMutex);
                if (silencedCallbacks.erase(callback.get()) != 0) {
                    silencedCallbackCount.fetch_sub(1);
                }
            }
            removal(released);
        },
        false);
}

bool LinkJsonSession::silencedCallback(const EventCallback* callback)
{
    if (silencedCallbackCount.load() == 0) {
        return false;
    }
    std::lock_guard queueLock(queuedHandlerChangesMutex);
    return silencedCallbacks.contains(callback);
}

void LinkJsonSession::removeCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback,
                                     Released& released)
{
    const auto handlers = eventHandlers.find(type);
    if (handlers != eventHandlers.end()) {
        if (auto removed = handlers->second.extract(callback)) {
            released.push_back(std::move(removed.value()));
        }
    }
}

void LinkJsonSession::removeHandlerObject(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                                          Released& released)
{
    // The object and its callback, in one allocation.
    released.reserve(released.size() + 2);
    if (auto removed = handlerObjects.extract(handler)) {
        released.push_back(std::move(removed.value()));
    }
    removeCallback(handler->getEventType(), handler->getRawCallback(), released);
}
