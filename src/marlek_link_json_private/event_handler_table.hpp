#pragma once

#include "marlek_link_json/events/event_type.hpp"
#include "marlek_link_json/fork_aware_mutex.hpp"

#include <boost/json/object.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class MarlekLinkEventHandler;

// The event callbacks of one session by event type, and the handler objects
// registered as a whole.
//
// A dispatch holds the table while it calls one message's callbacks, which
// may take any time and may change the table themselves. One lock decides,
// for every change, where it is applied: at once, by the changing thread,
// while nobody holds the table; otherwise it is left to the dispatch that
// holds it, which applies every change left to it before it lets go of the
// table, so before the next dispatch starts. The lock is held only for such
// decisions and for the changes themselves, never while a callback runs.
//
// A thread whose change the dispatch applied gets a head start: the next
// dispatch starts once every such thread has left the table. Its callbacks
// would otherwise take a lock the thread needs next as soon as it returns
// (the interpreter's lock of a Python callback, say), and the thread would
// wait for a callback more. Only a thread that is waiting counts: one that
// looks at signals meanwhile (InterruptibleWaits) may run code of any
// length.
//
// Changes made on one thread take effect in the order made. Whatever a
// change takes out of the table is let go of after the lock: a callable's
// destructor may call the session again.
class EventHandlerTable {
public:
    using EventCallback = std::function<void(const boost::json::object&)>;
    using Callbacks = std::set<std::shared_ptr<EventCallback>>;

    // What a change does while a dispatch of another thread holds the table.
    enum class Wait : bool {
        // Returns at once; the dispatch applies it as it ends.
        Never,
        // Waits until that dispatch has applied it. Within the thread's
        // interruptible waits (InterruptibleWaits), an ended wait leaves the
        // change to the dispatch all the same.
        ForDispatch,
    };

    EventHandlerTable() = default;
    EventHandlerTable(const EventHandlerTable&) = delete;
    EventHandlerTable& operator=(const EventHandlerTable&) = delete;

    void setCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback, Wait wait);
    void clearCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback, Wait wait);
    // With the link's number of the registration, one that arrives after a
    // later one of the same handler object is ignored, so that registrations
    // racing from several threads of the link end as the link recorded them.
    void setHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, std::optional<std::uint64_t> registration,
                    Wait wait);
    void clearHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler,
                      std::optional<std::uint64_t> registration, Wait wait);
    // Removes without waiting: a dispatch holding the table calls it for
    // nothing from the return on, and the removal is applied as it ends.
    void silenceCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback);
    void silenceHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler);
    // The link's handlers, whose registrations are numbered up to
    // latestRegistration; each later one comes through setHandler or
    // clearHandler once.
    void startWith(const std::set<std::shared_ptr<MarlekLinkEventHandler>>& handlers,
                   std::uint64_t latestRegistration);
    // Takes everything out, changes still queued included, and lets go of it
    // after the lock.
    void clear();

    // Holds the table for one message: waits for a dispatch of another thread
    // that holds it, applies the changes left to that one, and keeps every
    // change of other threads (and of the callbacks) for its own end.
    class Dispatch {
    public:
        Dispatch(EventHandlerTable& table, EventTypeEnum type);
        // Applies the changes left meanwhile and lets go of the table; then
        // of what the changes took out.
        ~Dispatch();
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;

        // The message's callbacks, none when null.
        const Callbacks* callbacks() const { return registered; }
        // True for a callback silenced since the dispatch began.
        bool skips(const EventCallback* callback) const;
        // The records the table keeps to order the link's registrations.
        std::size_t registrationRecords() const;

    private:
        EventHandlerTable& table;
        const Callbacks* registered = nullptr;
    };

private:
    using Released = std::vector<std::shared_ptr<const void>>;
    using Change = std::function<void(Released&)>;

    // Applies the change at once while nobody holds the table; otherwise
    // queues it for the holder and waits as asked.
    template <typename Apply>
    void change(Apply&& apply, Wait wait);
    // Applies the queued changes; under the lock.
    void applyQueued(Released& released);
    // The changes themselves; under the lock.
    void changeHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, bool registered,
                       std::optional<std::uint64_t> registration, Released& released);
    void removeCallback(EventTypeEnum type, const std::shared_ptr<EventCallback>& callback, Released& released);
    void removeHandler(const std::shared_ptr<MarlekLinkEventHandler>& handler, Released& released);
    // Removes the callback at once, or marks it silenced and leaves the
    // removal, which ends the mark, to the holder.
    template <typename Removal>
    void silence(const std::shared_ptr<EventCallback>& callback, Removal&& removal);
    // Counts a numbered registration of the link as arrived and forgets the
    // records no change still on its way can need.
    void noteRegistrationArrived(std::uint64_t registration);
    // True for the registration that comes next, with no record kept: it
    // only has to be counted.
    bool inOrderWithNoneAhead(std::uint64_t registration) const;

    ForkAwareMutex mutex;
    // Told when a dispatch lets go of the table, to the threads whose change
    // it applied and to a dispatch that waits to start; and when the last of
    // those threads leaves, to that dispatch.
    std::condition_variable_any letGo;
    // Whether a dispatch holds the table, and its thread, which never waits
    // for itself.
    bool held = false;
    std::thread::id holder;
    // Threads that wait for a dispatch to apply their change, or have yet to
    // leave once it has, looks at signals left out; and dispatches waiting
    // to start. Told by letGo: a dispatch with neither tells nobody.
    unsigned changeWaiters = 0;
    unsigned dispatchesWaiting = 0;
    // Changes left to the holder, in the order made; those queued so far and
    // those applied so far, so that a waiting thread knows when its own is.
    std::vector<Change> queued;
    std::uint64_t queuedCount = 0;
    std::uint64_t appliedCount = 0;
    // Callbacks silenced whose removal the holder has still to apply; their
    // number read without the lock, so that a dispatch with none takes no
    // lock per callback.
    std::set<const EventCallback*> silenced;
    std::atomic<std::size_t> silencedCount{0};

    // Written under the lock while nobody holds the table, or by the holder
    // under the lock; read by the holder without it.
    std::map<EventTypeEnum, Callbacks> callbacksByType;
    std::set<std::shared_ptr<MarlekLinkEventHandler>> handlerObjects;
    // The link's number of the latest registration applied, per handler
    // object, kept only while it is above arrivedRegistrations: a change
    // still on its way may then be older and must not undo it.
    std::map<const MarlekLinkEventHandler*, std::uint64_t> appliedRegistrations;
    // Every registration of the link numbered up to this one has arrived;
    // those above it that arrived are in registrationsAhead.
    std::uint64_t arrivedRegistrations = 0;
    std::set<std::uint64_t> registrationsAhead;
};
