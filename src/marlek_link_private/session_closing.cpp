#include "marlek_link_private/session_closing.hpp"

#include "marlek_process/interruptible_waits.hpp"
#include "marlek_process/process_life.hpp"
#include "marlek_process/session_thread_scope.hpp"
#include "marlek_process/unfinished_at_exit.hpp"
#include "marlek_process/wait_for_graph.hpp"

#include "marlek_link_json/link_json_session.hpp"

#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/session_closing_seams.hpp"
#endif

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

struct SessionClosing::Unfinished {
    explicit Unfinished(const std::shared_ptr<LinkJsonSession>& closing)
        : session(closing->identity()), closing(closing)
    {
    }

    const SessionIdentity session;
    // For a later let-go, which waits for the session's callbacks alone.
    const std::weak_ptr<LinkJsonSession> closing;
    // Set before WaitForGraph::finish(session), so that a wait registered
    // after it sees it, and one registered before it is told.
    std::atomic<bool> ended{false};
    // A close without a thread yet is waited for by nobody: nothing would
    // end the wait. The let-go that tracks a close drives it from the
    // start.
    std::atomic<bool> running{true};
};

namespace {

#ifdef MARLEK_TEST_SEAMS
// Thread starts still to fail, for tests of the path without a thread.
std::atomic<unsigned> failingThreadStarts{0};
#endif

std::thread startThread(auto&& body)
{
#ifdef MARLEK_TEST_SEAMS
    for (unsigned left = failingThreadStarts.load(); left > 0;) {
        if (failingThreadStarts.compare_exchange_weak(left, left - 1)) {
            throw std::system_error(EAGAIN, std::generic_category(), "no thread for a close");
        }
    }
#endif
    return std::thread(std::forward<decltype(body)>(body));
}

// Every close under way in this process, wherever it runs, for the exit.
struct Closings {
    struct Entry {
        LinkJsonSession* session;
        // The thread that closes it.
        std::thread::id closer;
    };
    std::mutex mutex;
    bool exiting = false;
    std::list<Entry> sessions;
};

constinit ProcessWide<Closings> processClosings;

// Makes the session's close known to the exit for the scope of the object,
// which holds the session until then: its release, the connection objects'
// destruction included, is part of the close.
class KnownToTheExit {
public:
    explicit KnownToTheExit(std::shared_ptr<LinkJsonSession> closing) : session(std::move(closing))
    {
        Closings& closings = processClosings.get();
        std::lock_guard lock(closings.mutex);
        own = closings.sessions.insert(closings.sessions.end(), {session.get(), std::this_thread::get_id()});
        if (closings.exiting) {
            session->stopAwaitingCloseAnswer();
        }
    }
    ~KnownToTheExit()
    {
        {
            Closings& closings = processClosings.get();
            std::lock_guard lock(closings.mutex);
            closings.sessions.erase(own);
        }
        session.reset();
    }
    KnownToTheExit(const KnownToTheExit&) = delete;
    KnownToTheExit& operator=(const KnownToTheExit&) = delete;

    LinkJsonSession& operator*() const { return *session; }

private:
    std::shared_ptr<LinkJsonSession> session;
    std::list<Closings::Entry>::iterator own;
};

// Tells every let-go that waits for the close that it has ended. Only once
// the connection's DISCONNECTED has returned, whichever thread reported it
// (the connection's, the closing one, or another let-go's, see
// LinkJsonSession::hearEnd): a let-go that returns, and a connect that then
// builds the next session, never find it still running.
void markEnded(SessionClosing::Unfinished& unfinished)
{
    unfinished.ended = true;
    WaitForGraph::finish(unfinished.session);
}

// The close on a thread that waits for the rest, to its end; joined by the
// exit, or run by it.
void closeToTheEnd(std::shared_ptr<LinkJsonSession> session, const SessionClosing::Pending& unfinished)
{
    {
        const UnfinishedAtExit::JoinedByTheExit joined;
        const KnownToTheExit closing(std::move(session));
        (*closing).disconnect();
        static_cast<void>((*closing).hearEnd());
    }
    markEnded(*unfinished);
}

struct ClosingThread {
    std::thread thread;
    std::atomic<bool> finished{false};
    SessionClosing::Pending unfinished;
    // A session whose thread could not be had yet.
    std::shared_ptr<LinkJsonSession> unstarted;
};

// Closes left to threads of their own, still to be joined, of the process
// that made them.
class ClosingThreads {
public:
    ClosingThreads() = default;
    ClosingThreads(const ClosingThreads&) = delete;
    ClosingThreads& operator=(const ClosingThreads&) = delete;

    // Closes the session on a thread of its own; false when no thread
    // could be had: the session is then the caller's again.
    bool start(const std::shared_ptr<LinkJsonSession>& session, const SessionClosing::Pending& unfinished)
    {
        // Finished ones are joined here too, so that links let go of only
        // in their own callbacks do not pile up threads; never the calling
        // thread itself, which is not finished.
        reapFinished();
        std::lock_guard lock(mutex);
        ClosingThread& closer = threads.emplace_back();
        closer.unfinished = unfinished;
        if (!launch(closer, session)) {
            threads.pop_back();
            return false;
        }
        return true;
    }

    // As start; without a thread the session waits here, for a later start
    // or reap to find one, or for the exit, which closes it.
    void startOrKeep(std::shared_ptr<LinkJsonSession> session, const SessionClosing::Pending& unfinished)
    {
        reapFinished();
        std::lock_guard lock(mutex);
        ClosingThread& closer = threads.emplace_back();
        closer.unfinished = unfinished;
        if (!launch(closer, session)) {
            closer.unstarted = std::move(session);
        }
    }

    void reapFinished()
    {
        std::list<ClosingThread> finished;
        {
            std::lock_guard lock(mutex);
            for (auto entry = threads.begin(); entry != threads.end();) {
                const auto next = std::next(entry);
                if (entry->finished) {
                    finished.splice(finished.end(), threads, entry);
                } else if (entry->unstarted && launch(*entry, entry->unstarted)) {
                    entry->unstarted.reset();
                }
                entry = next;
            }
        }
        for (auto& closer : finished) {
            join(closer);
        }
    }

#ifdef MARLEK_TEST_SEAMS
    std::size_t unjoined()
    {
        std::lock_guard lock(mutex);
        return threads.size();
    }
#endif

    // Until none is left: a close may hand another to a thread of its own
    // while it ends (a status callback that lets go of a link, say).
    void joinAll()
    {
        for (;;) {
            std::list<ClosingThread> remaining;
            {
                std::lock_guard lock(mutex);
                if (threads.empty()) {
                    return;
                }
                remaining.swap(threads);
            }
            for (auto& closer : remaining) {
                if (closer.unstarted) {
                    closer.unfinished->running = true;
                    closeToTheEnd(std::move(closer.unstarted), closer.unfinished);
                }
                join(closer);
            }
        }
    }

private:
    // Under the lock.
    static bool launch(ClosingThread& closer, const std::shared_ptr<LinkJsonSession>& session)
    {
        try {
            closer.unfinished->running = true;
            closer.thread = startThread([&closer, session]() mutable {
                closeToTheEnd(std::move(session), closer.unfinished);
                closer.finished = true;
            });
            return true;
        } catch (const std::system_error&) {
            closer.unfinished->running = false;
            return false;
        }
    }

    static void join(ClosingThread& closer)
    {
        if (!closer.thread.joinable()) {
            return;
        }
        // The exit made inside a callback of this very close: its thread
        // runs the exit and never returns.
        if (closer.thread.get_id() == std::this_thread::get_id()) {
            closer.thread.detach();
            return;
        }
        closer.thread.join();
    }

    std::mutex mutex;
    std::list<ClosingThread> threads;
};

// The registry of this process: a child made by fork starts one of its own,
// as the parent's lists threads the child does not have.
constinit ProcessWide<ClosingThreads> processRegistry;

// At exit, every close left to a thread of its own ends, joined, before the
// exit's other clean-ups: cut short, since nothing will read the answer.
// First the exiting thread gives up what others wait for it to finish (an
// exit made inside a callback): a close waiting for it would never end.
void joinAllAtExit()
{
    UnfinishedAtExit::giveUpThisThreads();
    SessionClosing::cutShortForExit();
    processRegistry.get().joinAll();
}

// Registered as the library is loaded, before any of its threads runs:
// registered at a first use instead, under a guard, a fork meanwhile would
// leave the child's first let-go waiting for a guard that no thread of the
// child releases. Exit handlers run in the reverse order of their
// registration, and OpenSSL registers its clean-up as it initialises:
// initialised first, it cleans up after the closes of TLS sessions,
// whatever kind of link was let go of first.
[[maybe_unused]] const bool exitJoinRegistered = [] {
    OPENSSL_init_ssl(0, nullptr);
    return std::atexit(joinAllAtExit) == 0;
}();

ClosingThreads& registry()
{
    return processRegistry.get();
}

// The close waited for by this thread, interruptibly where its waits are
// (InterruptibleWaits); what an ended wait leaves goes on on a thread of
// its own. Meanwhile other let-gos of the link wait for this thread.
void closeHere(std::shared_ptr<LinkJsonSession> session, const SessionClosing::Pending& unfinished)
{
    bool closed = false;
    {
        const KnownToTheExit closing(session);
        closed = (*closing).close() && (*closing).hearEnd();
    }
    if (!closed) {
        registry().startOrKeep(std::move(session), unfinished);
        return;
    }
    session.reset();
    markEnded(*unfinished);
    SessionClosing::reap();
}

// Whether this thread has a close to wait for: not one that has ended,
// one without a thread yet, or its own session's.
bool mayWait(const SessionClosing::Unfinished& unfinished)
{
    return !unfinished.ended && unfinished.running && !SessionThreadScope::worksFor(unfinished.session);
}

// True once the close has ended; false when this thread may not wait for
// it (its own session, a ring) or its wait was ended.
bool awaitEnd(const SessionClosing::Unfinished& unfinished)
{
    if (!mayWait(unfinished)) {
        return unfinished.ended;
    }
    WaitForGraph::CloseWait wait(unfinished.session);
    if (wait.closesRing()) {
        return false;
    }
    return unfinished.ended || wait.await();
}

// True once the session's callbacks have returned and the status callback
// has heard its end, when it was due; the rest of the close, the
// workstation's answer, goes on by itself. False when this thread may not
// wait for them or its wait was ended.
bool awaitCallbacks(const SessionClosing::Unfinished& unfinished)
{
    if (!mayWait(unfinished)) {
        return unfinished.ended;
    }
    // Held only here: holding it last, this thread destroys it. A session
    // already gone is ending its close.
    const std::shared_ptr<LinkJsonSession> session = unfinished.closing.lock();
    if (!session) {
        return awaitEnd(unfinished);
    }
    // The wait is the ring rule's, as one for the whole close would be: a
    // callback's thread never waits for callbacks that wait for it, and a
    // wait for an answer that would close a ring through this one ends it.
    WaitForGraph::CloseWait wait(unfinished.session);
    if (wait.closesRing()) {
        return false;
    }
    const InterruptibleWaits released(wait.released());
    return session->awaitCallbacksReturned() && session->hearEnd();
}

} // namespace

SessionClosing::Pending SessionClosing::track(const std::shared_ptr<LinkJsonSession>& session)
{
    return std::make_shared<Unfinished>(session);
}

bool SessionClosing::hasEnded(const Pending& unfinished)
{
    return unfinished->ended;
}

void SessionClosing::dispose(std::shared_ptr<LinkJsonSession> session, const Pending& unfinished)
{
    // Before any wait: no event handler of the session starts from here on.
    session->silence();
    if (session->runsOnThisThread()) {
        // The close waits for the callback this thread is in.
        registry().startOrKeep(std::move(session), unfinished);
        return;
    }
    if (!LinkJsonSession::inSessionCallback()) {
#ifdef MARLEK_TEST_SEAMS
        // Shown to the tests (closeAwaited); a thread in no callback is
        // waited for by none, so its wait changes nothing in the graph.
        const WaitForGraph::CloseWait shown(session->identity());
#endif
        closeHere(std::move(session), unfinished);
        return;
    }
    WaitForGraph::CloseWait wait(session->identity());
    if (wait.closesRing()) {
        registry().startOrKeep(std::move(session), unfinished);
        return;
    }
    // A callback's wait must end when a later wait for an answer would
    // close a ring through it: it waits in the graph, for a thread that
    // closes.
    if (!registry().start(session, unfinished)) {
        registry().startOrKeep(std::move(session), unfinished);
        return;
    }
    session.reset();
    if (wait.await()) {
        reap();
    }
}

void SessionClosing::leave(std::shared_ptr<LinkJsonSession> session, const Pending& unfinished)
{
    session->silence();
    registry().startOrKeep(std::move(session), unfinished);
}

bool SessionClosing::awaitPending(const std::vector<Pending>& pending)
{
    // Once the process exits, the exit itself ends what is still closing and
    // waits for the callbacks still running as its last steps: a let-go made
    // by the exit's earlier steps must not wait for a callback that may wait
    // for those later steps.
    {
        Closings& closings = processClosings.get();
        std::lock_guard lock(closings.mutex);
        if (closings.exiting) {
            return false;
        }
    }
    bool all = true;
    for (const Pending& unfinished : pending) {
        all = awaitCallbacks(*unfinished) && all;
    }
    reap();
    return all;
}

void SessionClosing::cutShortForExit()
{
    Closings& closings = processClosings.get();
    std::lock_guard lock(closings.mutex);
    closings.exiting = true;
    for (const Closings::Entry& entry : closings.sessions) {
        entry.session->stopAwaitingCloseAnswer();
    }
}

void SessionClosing::reap()
{
    registry().reapFinished();
}

#ifdef MARLEK_TEST_SEAMS
std::size_t test_seams::unjoinedClosingThreads()
{
    return registry().unjoined();
}

std::size_t test_seams::closesUnderWay()
{
    Closings& closings = processClosings.get();
    std::lock_guard lock(closings.mutex);
    return closings.sessions.size();
}

std::size_t test_seams::closesTheExitEnds()
{
    Closings& closings = processClosings.get();
    std::lock_guard lock(closings.mutex);
    return std::ranges::count_if(closings.sessions, [](const Closings::Entry& entry) {
        return entry.closer != std::this_thread::get_id() && !entry.session->leftToTheExit();
    });
}

void test_seams::failClosingThreadStarts(unsigned count)
{
    failingThreadStarts = count;
}
#endif
