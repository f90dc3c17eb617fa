#include "marlek_link_private/session_teardown.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/teardown_waits.hpp"

#include "marlek_process/process_life.hpp"
#include "marlek_link_json/link_json_session.hpp"

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

namespace {

struct Teardown {
    std::thread thread;
    std::atomic<bool> finished{false};
};

// Teardowns still to be joined, of the process that made them.
class TeardownRegistry {
public:
    TeardownRegistry() = default;
    TeardownRegistry(const TeardownRegistry&) = delete;
    TeardownRegistry& operator=(const TeardownRegistry&) = delete;

    void start(std::shared_ptr<LinkJsonSession> session)
    {
        // Finished ones are joined here too, so that links let go of only
        // in their own callbacks do not pile up threads; never the calling
        // thread itself, which is not finished.
        reapFinished();
        std::lock_guard lock(mutex);
        Teardown& teardown = teardowns.emplace_back();
        teardown.thread = std::thread([&teardown, session = std::move(session)]() mutable {
            session->disconnect();
            TeardownWaits::finish(session.get());
            session.reset();
            teardown.finished = true;
        });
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
            join(teardown);
        }
    }

private:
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

// Its disconnect runs later; what the caller was promised holds from now on.
void letGoLater(std::shared_ptr<LinkJsonSession> session)
{
    session->silence();
    registry().start(std::move(session));
}

} // namespace

void SessionTeardown::dispose(std::shared_ptr<LinkJsonSession> session)
{
    if (!session) {
        return;
    }
    // A thread in a callback may come to wait for itself; an interruptible
    // one must be able to stop waiting for a running callback. Both wait for
    // a disconnect that runs on a thread of its own. An interruptible one
    // silences the session first, so that no callback starts behind its
    // look: with none running, the disconnect has nothing to wait for that
    // could last (the closing handshake has its bound), and runs here.
    bool waitsApart = LinkJsonSession::inSessionCallback();
    if (!waitsApart && InterruptibleWaits::active()) {
        session->silence();
        waitsApart = session->callbackRunning();
    }
    if (session->runsOnThisThread() || (waitsApart && !TeardownWaits::begin(session.get()))) {
        letGoLater(std::move(session));
        return;
    }
    if (!waitsApart) {
        session->disconnect();
        session.reset();
        reap();
        return;
    }
    registry().start(session);
    if (!TeardownWaits::await(session.get())) {
        // The rest of the disconnect goes on without this thread.
        session->silence();
    }
    TeardownWaits::end(session.get());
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
