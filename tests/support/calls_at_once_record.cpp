/*
 * Records, under one mutex, each call the storm's threads make and each begin and return of the
 * link's status callback and event handler, stamping every event with the next number of one
 * shared sequence. A call's entry takes the counts of CONNECTED and handlers begun at its begin,
 * and of DISCONNECTED and handlers returned at its end. From a copy of these entries, faultsOf
 * later judges whether each disconnect waited for the callbacks it had to, whether each stopped
 * connect had a reason, and whether a successful connect outlived a stop. While the callbacks run,
 * the record also notes the first time the status callback overlaps itself and counts how often
 * DISCONNECTED overlaps a handler.
 */
#include "support/calls_at_once_record.hpp"

#include <algorithm>
#include <functional>

namespace {

using Made = StormRecord::Made;
using Call = StormRecord::Call;
using Status = MarlekLinkConnectionStatusEnum;

std::string describe(const Made& made)
{
    // Indexed by the call's enum value, so this order must follow the enum's; a thread of ~0U
    // marks a call made outside the numbered threads, as the final disconnect is.
    constexpr const char* kNames[] = {"connect", "disconnect", "cancel", "shut-down", "call"};
    const std::string thread = made.thread == ~0U ? "the thread that ran them" : "thread " + std::to_string(made.thread);
    return std::string(kNames[static_cast<int>(made.call)]) + " on " + thread + " (calls " +
           std::to_string(made.begun) + " to " + std::to_string(made.ended) + " of the record)";
}

bool overlap(const Made& one, const Made& other)
{
    // Compares sequence numbers: a call begun 3 and ended 7 overlaps one begun 6 and ended 9,
    // since 3 < 9 and 6 < 7, but not one begun 8.
    return one.begun < other.ended && other.begun < one.ended;
}

// Collects one kind of fault: how often, and the first in full.
class Tally {
public:
    explicit Tally(std::string what) : what(std::move(what)) {}

    void add(std::string instance)
    {
        // Only the first instance is kept in full; later ones just raise the count.
        if (count++ == 0) {
            first = std::move(instance);
        }
    }

    void into(std::vector<std::string>& found) const
    {
        // A tally that saw nothing adds no line.
        if (count > 0) {
            found.push_back(what + " " + std::to_string(count) + " times, first: " + first);
        }
    }

private:
    std::string what;
    unsigned count = 0;
    std::string first;
};

bool shutDownBefore(const std::vector<Made>& calls, std::uint64_t sequence)
{
    // A shut-down counts once it has begun before the given number, whether or not it had returned
    // by then.
    return std::ranges::any_of(
        calls, [&](const Made& other) { return other.call == Call::SHUT_DOWN && other.begun < sequence; });
}

// A let-go outside the link's callbacks returns once the callbacks that
// were running have returned, and the DISCONNECTED of every connection
// whose CONNECTED had begun has returned. After a shut-down the status
// callback is not called at all.
void checkLetGos(const std::vector<Made>& calls, std::vector<std::string>& found)
{
    Tally early("a disconnect returned before the DISCONNECTED of a connection whose CONNECTED had begun before it");
    Tally beside("a disconnect returned while an event handler that had begun before it ran");
    for (const Made& made : calls) {
        // A disconnect is not judged when any shut-down began before it ended, so a shut-down
        // still under way excuses it as well as one that had finished.
        if (made.call != Call::DISCONNECT || shutDownBefore(calls, made.ended)) {
            continue;
        }
        // With CONNECTED begun 3 times at the disconnect's begin but DISCONNECTED returned only 2
        // times at its end, one connection's DISCONNECTED had not returned when the disconnect
        // did.
        if (made.disconnectedReturned < made.connectedBegun) {
            early.add(describe(made) + ": CONNECTED begun " + std::to_string(made.connectedBegun) +
                      " times at its begin, DISCONNECTED returned " + std::to_string(made.disconnectedReturned) +
                      " times at its end");
        }
        // The same comparison for event handlers: each handler begun before the disconnect must
        // have returned by its end.
        if (made.handlersReturned < made.handlersBegun) {
            beside.add(describe(made) + ": handlers begun " + std::to_string(made.handlersBegun) +
                       " at its begin, returned " + std::to_string(made.handlersReturned) + " at its end");
        }
    }
    // Each tally adds at most one line, with the late DISCONNECTED first.
    early.into(found);
    beside.into(found);
}

// Only a cancel, a shut-down or another thread's connect or let-go (which
// takes the session it was to connect) ends a connect with STOPPED_MANUALLY;
// after a shut-down has returned every connect is.
void checkStoppedConnects(const std::vector<Made>& calls, std::vector<std::string>& found)
{
    Tally unasked("a connect returned STOPPED_MANUALLY beside no cancel, shut-down or other connect or let-go");
    Tally afterShutDown("a connect begun after a shut-down had returned did not return STOPPED_MANUALLY");
    for (const Made& made : calls) {
        if (made.call != Call::CONNECT) {
            continue;
        }
        const bool stopped = made.result == ErrorCodeEnum::STOPPED_MANUALLY;
        // Here a shut-down must have returned, by sequence, before the connect began; one still
        // running at that point does not oblige the connect to stop.
        const bool shutDownEnded = std::ranges::any_of(calls, [&](const Made& other) {
            return other.call == Call::SHUT_DOWN && other.ended < made.begun;
        });
        if (shutDownEnded && !stopped) {
            afterShutDown.add(describe(made) + " returned " +
                              std::string(errorCodeName(made.result).value_or("an unnamed code")));
        }
        // A cancel must overlap the connect, while a shut-down need only have begun before it
        // ended. A connect or disconnect must overlap it from another thread, because the
        // connect's own thread is busy in it, and requests never count.
        const bool stopper = std::ranges::any_of(calls, [&](const Made& other) {
            switch (other.call) {
            case Call::CANCEL: return overlap(made, other);
            case Call::SHUT_DOWN: return other.begun < made.ended;
            case Call::CONNECT:
            case Call::DISCONNECT: return other.thread != made.thread && overlap(made, other);
            case Call::OTHER: return false;
            }
            // Reached only for a value outside the enum's named cases.
            return false;
        });
        if (stopped && !stopper) {
            unasked.add(describe(made));
        }
    }
    unasked.into(found);
    afterShutDown.into(found);
}

// A connect under way when a cancel or shut-down reaches the link is ended
// by it unless it has connected by then: one that returns success after
// such a stop has returned must have had its upgrade answered before. The
// workstation reads the request before it answers, so a connection made
// after the stop has no request read between the connect's begin and the
// stop's end.
void checkConnectsAfterStops(const std::vector<Made>& calls, const std::vector<StormRecord::Clock::time_point>& upgrades,
                             std::chrono::milliseconds margin, std::vector<std::string>& found)
{
    Tally late("a connect under way when a cancel or shut-down came connected after it had returned");
    for (const Made& made : calls) {
        if (made.call != Call::CONNECT || made.result != ErrorCodeEnum::NONE) {
            continue;
        }
        // A stop is weighed only if it began, by the clock, at least margin after the connect
        // began, so that the connect had reached the link, and ended, by sequence, before the
        // connect did.
        for (const Made& stop : calls) {
            if ((stop.call != Call::CANCEL && stop.call != Call::SHUT_DOWN) || stop.beganAt < made.beganAt + margin ||
                stop.ended > made.ended) {
                continue;
            }
            // An upgrade read between the connect's begin and the stop's return shows the
            // connection came before the stop. For example, with a connect at 0 ms, a cancel from
            // 400 to 410 ms and a 300 ms margin, a request read at 20 ms clears the connect, while
            // one read only at 500 ms does not.
            const bool upgradedInTime = std::ranges::any_of(upgrades, [&](const auto& upgrade) {
                return made.beganAt <= upgrade && upgrade <= stop.endedAt;
            });
            if (!upgradedInTime) {
                using std::chrono::duration_cast;
                using std::chrono::milliseconds;
                late.add(describe(made) + " began " +
                         std::to_string(duration_cast<milliseconds>(stop.beganAt - made.beganAt).count()) +
                         " ms before the " + describe(stop) + " and returned success " +
                         std::to_string(duration_cast<milliseconds>(made.endedAt - stop.endedAt).count()) +
                         " ms after it; no upgrade request was read in between");
                // One report per connect, however many stops it outlived.
                break;
            }
        }
    }
    late.into(found);
}

} // namespace

// The returned index stays valid as later entries are pushed, and end uses it to fill the entry
// in; begun always takes a number below the entry's ended.
std::size_t StormRecord::begin(Call call, unsigned thread)
{
    std::lock_guard lock(mutex);
    Made entry;
    entry.call = call;
    entry.thread = thread;
    entry.begun = ++sequence;
    entry.beganAt = Clock::now();
    entry.connectedBegun = connectedBegun;
    entry.handlersBegun = handlersBegun;
    made.push_back(entry);
    return made.size() - 1;
}

void StormRecord::end(std::size_t index, ErrorCodeEnum result)
{
    std::lock_guard lock(mutex);
    // The reference is taken only under the lock, since a begin on another thread may push an
    // entry and move the vector's storage.
    Made& entry = made[index];
    entry.endedAt = Clock::now();
    entry.ended = ++sequence;
    entry.result = result;
    entry.disconnectedReturned = disconnectedReturned;
    entry.handlersReturned = handlersReturned;
}

void StormRecord::statusBegins(Status status)
{
    std::lock_guard lock(mutex);
    ++sequence;
    // Only the first overlap of the status callback with itself is described; any later overlap
    // leaves the text unchanged.
    if (!statusRunning.empty() && besideItself.empty()) {
        besideItself = std::string(status == Status::CONNECTED ? "CONNECTED" : "DISCONNECTED") + " began at " +
                       std::to_string(sequence) + " of the record while " +
                       (statusRunning.front().first == Status::CONNECTED ? "CONNECTED" : "DISCONNECTED") +
                       " begun at " + std::to_string(statusRunning.front().second) +
                       " ran; calls under way then or ended since the latter began:";
        for (const Made& entry : made) {
            // An ended of 0 marks a call still under way; calls that ended after the oldest
            // running status call began are listed too.
            if (entry.ended == 0 || entry.ended > statusRunning.front().second) {
                besideItself += " " + describe(entry) + (entry.call == Call::CONNECT && entry.ended != 0
                                                              ? " returning " + std::string(errorCodeName(entry.result).value_or("?"))
                                                              : "");
            }
        }
    }
    // Each running status call is kept with its begin number, oldest first, which is what the
    // description above names as front.
    statusRunning.emplace_back(status, sequence);
    if (status == Status::CONNECTED) {
        ++connectedBegun;
        return;
    }
    inDisconnected = true;
    // A DISCONNECTED that begins while any handler has begun and not returned counts once, however
    // many handlers run.
    besideHandler += handlersBegun != handlersReturned ? 1 : 0;
}

void StormRecord::statusReturns(Status status)
{
    std::lock_guard lock(mutex);
    ++sequence;
    // Removes the first running entry of the same status, which need not be the very call that
    // returns when two of one status run at once.
    if (const auto running = std::ranges::find(statusRunning, status, &decltype(statusRunning)::value_type::first);
        running != statusRunning.end()) {
        statusRunning.erase(running);
    }
    if (status == Status::DISCONNECTED) {
        inDisconnected = false;
        ++disconnectedReturned;
    }
}

void StormRecord::handlerBegins()
{
    std::lock_guard lock(mutex);
    ++sequence;
    ++handlersBegun;
    // The other half of the overlap count: a handler that begins while a DISCONNECTED runs.
    besideHandler += inDisconnected ? 1 : 0;
}

void StormRecord::handlerReturns()
{
    std::lock_guard lock(mutex);
    ++sequence;
    ++handlersReturned;
}

std::vector<StormRecord::Made> StormRecord::calls() const
{
    std::lock_guard lock(mutex);
    // A copy, so that the checks can run on it without holding the lock.
    return made;
}

std::string StormRecord::firstStatusBesideItself() const
{
    std::lock_guard lock(mutex);
    return besideItself;
}

unsigned StormRecord::disconnectedBesideHandler() const
{
    std::lock_guard lock(mutex);
    return besideHandler;
}

std::vector<std::string> faultsOf(const std::vector<StormRecord::Made>& calls,
                                  const std::vector<StormRecord::Clock::time_point>& upgrades,
                                  std::chrono::milliseconds margin)
{
    std::vector<std::string> found;
    // Faults come out grouped by check, each group adding at most one line per kind.
    checkLetGos(calls, found);
    checkStoppedConnects(calls, found);
    checkConnectsAfterStops(calls, upgrades, margin, found);
    return found;
}
