/*
 * Steps that each build their own workstation and link, drive a let-go, connect or job call from
 * helper threads, and turn what they timed or heard into fault strings. Heard keeps the status
 * callback's reports apart from the link, letGo picks the destructor or disconnect(), and
 * jobStarts counts the job starts the fake workstation received. A step whose setup fails (no
 * connection, or no first callback within kFirstCallback) returns no faults rather than a false
 * one.
 */
#include "let_go_steps.hpp"

#include "own_workstation.hpp"

#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobs.hpp"
#include "marlek_process/interruptible_waits.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace let_go_steps {

namespace {

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;
using Clock = std::chrono::steady_clock;
using Status = MarlekLinkConnectionStatusEnum;

// What "at once" may take on a loaded machine; the faults take as long as
// a callback that does not return, or the closing handshake's 30 s.
constexpr auto kPrompt = 5s;
// Ten seconds: the first handler call waits at most this long for its release, so a call that
// waits for that handler is already past kPrompt before the handler would return on its own.
constexpr auto kHandlerHangs = 2 * kPrompt;
// Wide: the first callback comes within milliseconds.
constexpr auto kFirstCallback = 10s;
// Each event handler call sleeps this long, so that events queue while the let-go runs.
constexpr auto kSlowCallback = 50ms;
// Long enough that a let-go which does not wait for it returns first.
constexpr auto kReplacedCallback = 500ms;
// A report that comes after the let-go would come within this.
constexpr auto kLateReport = 100ms;

// Truncates to whole milliseconds, e.g. 1.9 ms of steady_clock ticks prints as "1 ms".
std::string milliseconds(Clock::duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

std::string over(bool tls)
{
    return tls ? " over TLS" : " over TCP";
}

const char* letGoName(bool destroy)
{
    return destroy ? "the destructor" : "disconnect()";
}

// With destroy the pointer is left empty, so no caller may use the link afterwards.
void letGo(std::unique_ptr<MarlekLink>& link, bool destroy)
{
    if (destroy) {
        link.reset();
    } else {
        link->disconnect();
    }
}

// What a status callback heard, kept beyond the link.
class Heard {
public:
    // The callback captures this, so a Heard must outlive every link it is given to; the steps
    // declare it before the workstation and link, which are destroyed first.
    MarlekLink::ConnectionStatusCallback callback()
    {
        return [this](Status status) {
            {
                std::lock_guard lock(mutex);
                statuses.push_back(status);
            }
            changed.notify_all();
        };
    }

    // True as soon as the status appears anywhere in what was heard, false after kFirstCallback.
    bool waitFor(Status status)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kFirstCallback, [&] { return std::ranges::count(statuses, status) > 0; });
    }

    // A copy taken under the lock, so later comparisons do not race the callback.
    std::vector<Status> now()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Status> statuses;
};

// Any status other than CONNECTED prints as DISCONNECTED, e.g. {CONNECTED, DISCONNECTED} gives
// "[CONNECTED, DISCONNECTED]".
std::string named(const std::vector<Status>& statuses)
{
    std::string text;
    for (const Status status : statuses) {
        text += text.empty() ? "" : ", ";
        text += status == Status::CONNECTED ? "CONNECTED" : "DISCONNECTED";
    }
    return "[" + text + "]";
}

// Sums, over every connection the fake workstation recorded, the messages whose bytes contain
// "/job/start".
std::size_t jobStarts(FakeWorkstation& workstation)
{
    std::size_t starts = 0;
    for (const auto& connection : workstation.connections()) {
        starts += std::ranges::count_if(connection.messages, [](const FakeReceivedMessage& message) {
            return message.bytes.find("/job/start") != std::string::npos;
        });
    }
    return starts;
}

} // namespace

std::vector<std::string> statusHearsDisconnectedOnce(bool tls, bool destroy, Running running)
{
    Heard heard;
    OwnWorkstation workstation(tls);
    auto link = workstation.link();
    link->setConnectionStatusCallback(heard.callback());
    // A connect that fails or no CONNECTED within kFirstCallback ends the step without faults.
    if (codeOf(link->connect()) != ErrorCodeEnum::NONE || !heard.waitFor(Status::CONNECTED)) {
        return {};
    }
    std::promise<void> handlerRuns;
    // Only the first handler call sets the promise; a second set_value would throw.
    std::atomic<bool> first{true};
    std::atomic<bool> requesting{true};
    std::thread requests;
    if (running == Running::SLOW_EVENTS) {
        link->setEventHandler(messageHandler([&](const boost::json::object&) {
            if (first.exchange(false)) {
                handlerRuns.set_value();
            }
            std::this_thread::sleep_for(kSlowCallback);
        }));
        workstation.startPushing();
        // If no event comes within kFirstCallback, the let-go goes ahead anyway.
        handlerRuns.get_future().wait_for(kFirstCallback);
    } else if (running == Running::REQUESTS) {
        // Only for disconnect: another thread's call must not meet the
        // destructor.
        destroy = false;
        // The raw pointer stays valid because destroy is false on this path; the loop runs until
        // requesting is cleared after letGo returns.
        requests = std::thread([&, raw = link.get()] {
            while (requesting) {
                (void)raw->getWorkstationStatus();
            }
        });
        std::this_thread::sleep_for(10ms);
    }
    letGo(link, destroy);
    // What the callback had heard when the let-go returned; kLateReport later a second copy must
    // still equal it.
    const auto returned = heard.now();
    requesting = false;
    if (requests.joinable()) {
        requests.join();
    }
    std::this_thread::sleep_for(kLateReport);
    const auto later = heard.now();
    std::vector<std::string> found;
    std::size_t disconnectedAfter = 0;
    // Counts the statuses after the last CONNECTED: [CONNECTED, DISCONNECTED] gives 1, [CONNECTED]
    // gives 0, [CONNECTED, DISCONNECTED, DISCONNECTED] gives 2; anything but 1 is a fault.
    for (auto heardLast = returned.rbegin(); heardLast != returned.rend() && *heardLast != Status::CONNECTED;
         ++heardLast) {
        ++disconnectedAfter;
    }
    if (disconnectedAfter != 1) {
        found.push_back(std::string("status not heard: as ") + letGoName(destroy) + " returned" + over(tls) +
                        ", the status callback had heard " + named(returned) +
                        " (DISCONNECTED once after CONNECTED, before it returns)");
    }
    if (later != returned) {
        found.push_back(std::string("status after let-go: the status callback heard ") + named(later) + ", " +
                        named(returned) + " when " + letGoName(destroy) + " returned" + over(tls));
    }
    return found;
}

std::vector<std::string> interruptedDisconnectOfHungWorkstation(bool tls, std::chrono::milliseconds stopAfter)
{
    OwnWorkstation workstation(tls, true);
    auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    std::stop_source stop;
    std::promise<void> returned;
    const auto began = Clock::now();
    // On a thread of its own, so that the step can end a let-go that the
    // stop request did not end, and the round go on.
    std::thread letting([&] {
        {
            // The scope ends before the promise is set, so the stop token covers only
            // disconnect()'s waits.
            const InterruptibleWaits waits(stop.get_token());
            link->disconnect();
        }
        returned.set_value();
    });
    std::this_thread::sleep_for(stopAfter);
    stop.request_stop();
    // Prompt means disconnect() returned within kPrompt of the stop request; took is measured from
    // before the thread began.
    const bool prompt = returned.get_future().wait_for(kPrompt) == std::future_status::ready;
    const auto took = Clock::now() - began;
    // The closing goes on, or the let-go still waits: either ends with the
    // connection.
    workstation.fake().dropConnection();
    letting.join();
    if (!prompt) {
        return {std::string("slow interrupted disconnect: disconnect()") + " of a link whose workstation never answers the close frame had not returned " + milliseconds(took) +
                " after it began, a stop request having ended its waits after " + milliseconds(stopAfter) + over(tls)};
    }
    return {};
}

std::vector<std::string> jobWhileEarlierHandlerRuns(bool tls, bool waitForEarlierJob, bool byStop,
                                                    std::chrono::milliseconds after)
{
    OwnWorkstation workstation(tls);
    // The jobs never end: only a cancel or a stop ends their calls.
    const boost::json::object message{{"type", "MESSAGE_FROM_SERVER"}, {"message", boost::json::object()}};
    // The script sends one event and never ends the job.
    workstation.fake().router().setJobScript(FakeJobScript().event(message));
    std::promise<void> handlerRuns;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    // Bounded, so that the round goes on where the library waits for it.
    link->setEventHandler(messageHandler([&](const boost::json::object&) {
        if (first.exchange(false)) {
            handlerRuns.set_value();
            // Only the first call blocks, until release or kHandlerHangs; later events return at
            // once.
            released.wait_for(kHandlerHangs);
        }
    }));
    CvJob earlier(CvParameters{});
    std::thread earlierJob([&] { link->doJob(earlier); });
    const bool runs = handlerRuns.get_future().wait_for(kFirstCallback) == std::future_status::ready;
    // Ends the earlier doJob so its thread can be joined while its handler still blocks.
    link->cancelPendingOperations();
    earlierJob.join();
    if (!runs) {
        // Releases the handler so it does not hold its thread for the full kHandlerHangs.
        release.set_value();
        return {};
    }
    std::atomic<bool> ended{false};
    std::optional<Clock::time_point> endBegan;
    std::stop_source stop;
    // endBegan is written here and read only after join, which orders the two.
    std::thread ender([&] {
        std::this_thread::sleep_for(after);
        endBegan = Clock::now();
        if (byStop) {
            stop.request_stop();
            return;
        }
        // Again until the call has returned: one made before the call began
        // its wait has nothing to end.
        while (!ended) {
            link->cancelPendingOperations();
            std::this_thread::sleep_for(10ms);
        }
    });
    CvJob later(CvParameters{});
    {
        // The scope of interruptible waits exists only when the stop request is the ender.
        const std::optional<InterruptibleWaits> waits =
            byStop ? std::optional<InterruptibleWaits>(std::in_place, stop.get_token()) : std::nullopt;
        if (waitForEarlierJob) {
            link->waitForJobToFinish(earlier);
        } else {
            link->doJob(later);
        }
    }
    const auto returned = Clock::now();
    ended = true;
    ender.join();
    // Starts counted at the call's return; a count that grows after release and kLateReport means
    // the job went out after its call had returned.
    const std::size_t startsAtReturn = jobStarts(workstation.fake());
    release.set_value();
    std::this_thread::sleep_for(kLateReport);
    std::vector<std::string> found;
    const std::string what = std::string(waitForEarlierJob ? "waitForJobToFinish" : "doJob") +
                             " while a handler of an earlier job did not return" + over(tls);
    // E.g. with after of 20 ms, a call returning 6 s after endBegan exceeds kPrompt and is a
    // fault.
    if (returned - *endBegan > kPrompt) {
        found.push_back("slow " + std::string(byStop ? "stop" : "cancel") + ": " + what + " ended " +
                        milliseconds(returned - *endBegan) + " after the " + (byStop ? "stop request" : "cancel"));
    }
    if (const std::size_t starts = jobStarts(workstation.fake()); starts > startsAtReturn) {
        found.push_back("job started late: " + what + " had returned when its job was started");
    }
    return found;
}

std::vector<std::string> letGoAfterInterruptedConnect(bool tls, bool destroy, std::chrono::milliseconds stopAfter)
{
    OwnWorkstation workstation(tls);
    auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    // Held by a shared_ptr the callback copies, so the state outlives the step if the callback
    // runs after it returns.
    struct Shared {
        std::promise<void> stuck;
        std::atomic<bool> first{true};
        std::atomic<bool> returned{false};
    };
    auto shared = std::make_shared<Shared>();
    link->setConnectionStatusCallback([shared](Status status) {
        // Only the first DISCONNECTED sleeps, for kReplacedCallback, then marks returned.
        if (status != Status::DISCONNECTED || !shared->first.exchange(false)) {
            return;
        }
        shared->stuck.set_value();
        std::this_thread::sleep_for(kReplacedCallback);
        shared->returned = true;
    });
    // Dropping the connection brings the DISCONNECTED that starts the slow callback.
    workstation.fake().dropConnection();
    if (shared->stuck.get_future().wait_for(kFirstCallback) != std::future_status::ready) {
        return {};
    }
    {
        std::stop_source stop;
        // The jthread is joined when the scope ends, so the stop request has been made before the
        // let-go.
        std::jthread stopper([&] {
            std::this_thread::sleep_for(stopAfter);
            stop.request_stop();
        });
        const InterruptibleWaits waits(stop.get_token());
        (void)link->connect();
    }
    letGo(link, destroy);
    // Read after the let-go: still false means it returned while the replaced session's callback
    // slept.
    if (!shared->returned) {
        return {std::string("let-go before its callback returned: ") + letGoName(destroy) +
                " returned while the status callback of the session that an interrupted connect replaced still ran" +
                over(tls)};
    }
    return {};
}

std::vector<std::string> requestsAtConnected(bool tls, unsigned rounds)
{
    OwnWorkstation workstation(tls);
    auto link = workstation.link();
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool answered = false;
    bool done = false;
    // Only CONNECTED wakes the requester; DISCONNECTED is ignored.
    link->setConnectionStatusCallback([&](Status status) {
        if (status == Status::CONNECTED) {
            {
                std::lock_guard lock(mutex);
                connected = true;
            }
            changed.notify_all();
        }
    });
    std::vector<std::string> found;
    std::thread requester([&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return connected || done; });
            if (done) {
                return;
            }
            // Cleared so that each CONNECTED brings exactly one request.
            connected = false;
            // Unlocked during the request so the callback and the connect loop are not held by it.
            lock.unlock();
            const auto status = link->getWorkstationStatus();
            // Still connected after the answer: no disconnect came between.
            const bool refused = !status && codeOf(status.error()) == ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED &&
                                 link->isConnected();
            lock.lock();
            if (refused) {
                found.push_back("request refused after CONNECTED: getWorkstationStatus as the status callback"
                                " reported CONNECTED failed with \"" +
                                status.error().getMessageFormatString() + "\" while isConnected() was true" + over(tls));
            }
            answered = true;
            changed.notify_all();
        }
    });
    for (unsigned round = 0; round < rounds; ++round) {
        {
            std::lock_guard lock(mutex);
            // Cleared before connect so the wait ends only on this round's answer.
            answered = false;
        }
        if (codeOf(link->connect()) == ErrorCodeEnum::NONE) {
            std::unique_lock lock(mutex);
            // Bounded at kFirstCallback; a failed connect skips the wait and goes straight to
            // disconnect().
            changed.wait_for(lock, kFirstCallback, [&] { return answered; });
        }
        link->disconnect();
    }
    {
        std::lock_guard lock(mutex);
        // Set under the lock and then notified, so the requester's wait sees it and returns.
        done = true;
    }
    changed.notify_all();
    requester.join();
    return found;
}

} // namespace let_go_steps
