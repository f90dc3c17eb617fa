#include "marlek_link_private/session_teardown.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/teardown_waits.hpp"

#include "marlek_process/process_life.hpp"
#include "marlek_link_json/link_json_session.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Thread starts still to fail, for tests of the path without a thread.
std::atomic<unsigned> failingThreadStarts{0};

std::thread startThread(auto&& body)
{
    for (unsigned left = failingThreadStarts.load(); left > 0;) {
        if (failingThreadStarts.compare_exchange_weak(left, left - 1)) {
            throw std::system_error(EAGAIN, std::generic_category(), "no thread for a teardown");
        }
    }
    return std::thread(std::forward<decltype(body)>(body));
}

struct Teardown {
    std::thread thread;
    std::atomic<bool> finished{false};
    // A session whose thread could not be had yet.
    std::shared_ptr<LinkJsonSession> unstarted;
};

// Teardowns still to be joined, of the process that made them.
class TeardownRegistry {
public:
    TeardownRegistry() = default;
    TeardownRegistry(const TeardownRegistry&) = delete;
    TeardownRegistry& operator=(const TeardownRegistry&) = delete;

    // Disconnects the session on a thread of its own. False when no thread
    // could be had: the session is then the caller's again.
    bool start(const std::shared_ptr<LinkJsonSession>& session)
    {
        // Finished ones are joined here too, so that links let go of only
        // in their own callbacks do not pile up threads; never the calling
        // thread itself, which is not finished.
        reapFinished();
        std::lock_guard lock(mutex);
        Teardown& teardown = teardowns.emplace_back();
        if (!launch(teardown, session)) {
            teardowns.pop_back();
            return false;
        }
        return true;
    }

    // As start; without a thread the session waits here, for a later start
    // or reap to find one, or for the exit, which disconnects it.
    void startOrKeep(std::shared_ptr<LinkJsonSession> session)
    {
        reapFinished();
        std::lock_guard lock(mutex);
        Teardown& teardown = teardowns.emplace_back();
        if (!launch(teardown, session)) {
            teardown.unstarted = std::move(session);
        }
    }

    void reapFinished()
    {
        std::list<Teardown> finished;
        {
            std::lock_guard lock(mutex);
            for (auto entry = teardowns.begin(); entry != teardowns.end();) {
                const auto next = std::next(entry);
                if (entry->finished) {
                    finished.splice(finished.end(), teardowns, entry);
                } else if (entry->unstarted && launch(*entry, entry->unstarted)) {
                    entry->unstarted.reset();
                }
                entry = next;
            }
        }
        for (auto& teardown : finished) {
            join(teardown);
        }
    }

    std::size_t unjoined()
    {
        std::lock_guard lock(mutex);
        return teardowns.size();
    }

    void joinAll()
    {
        std::list<Teardown> remaining;
        {
            std::lock_guard lock(mutex);
            remaining.swap(teardowns);
        }
        for (auto& teardown : remaining) {
            if (teardown.unstarted) {
                disconnect(std::move(teardown.unstarted));
            }
            join(teardown);
        }
    }

private:
    static void disconnect(std::shared_ptr<LinkJsonSession> session)
    {
        session->disconnect();
        TeardownWaits::finish(session->identity());
    }

    // Under the lock.
    static bool launch(Teardown& teardown, const std::shared_ptr<LinkJsonSession>& session)
    {
        try {
            teardown.thread = startThread([&teardown, session]() mutable {
                disconnect(std::move(session));
                teardown.finished = true;
            });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    static void join(Teardown& teardown)
    {
        if (teardown.thread.joinable()) {
            teardown.thread.join();
        }
    }

    std::mutex mutex;
    std::list<Teardown> teardowns;
};

// The registry of this process: a child made by fork starts one of its own,
// as the parent's lists threads the child does not have.
constinit ProcessWide<TeardownRegistry> processRegistry;

// Joins every teardown of this process at exit, so that no session is still
// being torn down while the program ends.
struct JoinAtExit {
    ~JoinAtExit() { processRegistry.get().joinAll(); }
};

TeardownRegistry& registry()
{
    static JoinAtExit joinAtExit;
    return processRegistry.get();
}

void disconnectHere(std::shared_ptr<LinkJsonSession> session)
{
    session->disconnect();
    session.reset();
    SessionTeardown::reap();
}

} // namespace

void SessionTeardown::dispose(std::shared_ptr<LinkJsonSession> session)
{
    if (!session) {
        return;
    }
    // Before any wait: no callback of the session starts from here on.
    session->silence();
    if (session->runsOnThisThread()) {
        registry().startOrKeep(std::move(session));
        return;
    }
    // A thread in a callback may come to wait for itself; an interruptible
    // one must be able to stop waiting for a running callback. Both wait for
    // a disconnect that runs on a thread of its own. With no callback
    // running, silenced as the session is, the disconnect has nothing to
    // wait for that could last (the closing handshake has its bound), and
    // an interruptible thread runs it here.
    const bool inCallback = LinkJsonSession::inSessionCallback();
    // Registered in every case, so that the graph shows each thread that
    // waits for the session's threads; a thread in no callback closes no
    // ring.
    TeardownWaits::TeardownWait wait(session->identity());
    if (!inCallback && !(InterruptibleWaits::active() && session->callbackRunning())) {
        disconnectHere(std::move(session));
        return;
    }
    if (wait.closesRing()) {
        registry().startOrKeep(std::move(session));
        return;
    }
    if (!registry().start(session)) {
        // Without a thread of its own: a thread in no callback waits for
        // the disconnect here, if no longer interruptibly; a callback's,
        // which could wait for itself, leaves it for later.
        if (inCallback) {
            registry().startOrKeep(std::move(session));
        } else {
            disconnectHere(std::move(session));
        }
        return;
    }
    // A false return leaves the rest of the disconnect to its thread.
    static_cast<void>(wait.await());
    session.reset();
    reap();
}

void SessionTeardown::reap()
{
    registry().reapFinished();
}

std::size_t SessionTeardown::unjoinedForTesting()
{
    return registry().unjoined();
}

void SessionTeardown::failThreadStartsForTesting(unsigned count)
{
    failingThreadStarts = count;
}
