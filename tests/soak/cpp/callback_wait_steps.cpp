#include "callback_wait_steps.hpp"

#include "own_workstation.hpp"

#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobs.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace callback_wait_steps {

namespace {

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;

constexpr auto kSlowCallback = 50ms;
// A registration waits for the callback that runs, and maybe for one more
// that was on its way in; callbacks that start beyond these overtook it.
constexpr std::size_t kOvertakenAtMost = 3;
// What "at once" may take on a loaded machine; the faults take as long as
// the callback that does not return, which hangs far longer.
constexpr auto kPrompt = 5s;
constexpr auto kHandlerHangs = 2 * kPrompt;
// Wide: the first event comes within milliseconds.
constexpr auto kFirstCallback = 10s;

std::string milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

// The calls of a link's slow event handler, numbered in one order with the
// step's marks: which came first has the lower number. Outlives the link.
class SlowCalls {
public:
    std::shared_ptr<MarlekLinkEventHandler> handler()
    {
        return messageHandler([this](const boost::json::object&) { onCall(); });
    }

    bool waitForOneRunning()
    {
        std::unique_lock lock(mutex);
        return began.wait_for(lock, kFirstCallback, [this] { return !calls.empty(); });
    }

    std::uint64_t mark() { return order++; }

    std::size_t started()
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    // How many calls started after the mark. The link's handler runs one
    // call at a time: with none running at the mark, one may have been on
    // its way in, its start not noted yet, and is not counted.
    std::size_t startedAfter(std::uint64_t marked)
    {
        std::lock_guard lock(mutex);
        bool running = false;
        std::size_t after = 0;
        for (const auto& [start, end] : calls) {
            running |= start < marked && (!end || *end > marked);
            after += start > marked ? 1 : 0;
        }
        return running || after == 0 ? after : after - 1;
    }

    void hurry() { takes = 0ms; }

private:
    void onCall()
    {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            calls.emplace_back(order++, std::nullopt);
            index = calls.size() - 1;
        }
        began.notify_all();
        std::this_thread::sleep_for(takes.load());
        std::lock_guard lock(mutex);
        calls[index].second = order++;
    }

    std::atomic<std::chrono::milliseconds> takes{kSlowCallback};
    std::atomic<std::uint64_t> order{0};
    std::mutex mutex;
    std::condition_variable began;
    // Start and end of each call, oldest first; no end while it runs.
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> calls;
};

} // namespace

std::vector<std::string> registerWhileCallbacksQueue(bool tls, unsigned rounds)
{
    SlowCalls calls;
    OwnWorkstation workstation(tls);
    const auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    link->setEventHandler(calls.handler());
    workstation.startPushing();
    std::vector<std::string> found;
    if (calls.waitForOneRunning()) {
        const auto spare = messageHandler([](const boost::json::object&) {});
        for (unsigned round = 0; round < rounds; ++round) {
            for (const bool set : {true, false}) {
                const std::size_t before = calls.started();
                if (set) {
                    link->setEventHandler(spare);
                } else {
                    link->clearEventHandler(spare);
                }
                if (const std::size_t overtaken = calls.started() - before; overtaken > kOvertakenAtMost) {
                    found.push_back("overtaken registration: " + std::to_string(overtaken) + " callbacks started during " +
                                    (set ? "setEventHandler" : "clearEventHandler") +
                                    " while the link's slow callbacks queued (it waits for the running one only)");
                }
            }
        }
    }
    calls.hurry();
    return found;
}

std::vector<std::string> letGoWhileCallbacksQueue(bool tls, bool destroy)
{
    SlowCalls calls;
    OwnWorkstation workstation(tls);
    auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    link->setEventHandler(calls.handler());
    workstation.startPushing();
    if (!calls.waitForOneRunning()) {
        return {};
    }
    const std::uint64_t began = calls.mark();
    if (destroy) {
        link.reset();
    } else {
        link->disconnect();
    }
    if (const std::size_t late = calls.startedAfter(began); late > 0) {
        return {"callback after let-go: " + std::to_string(late) + " callbacks started after the " +
                (destroy ? "destructor" : "disconnect") + " of their link began"};
    }
    return {};
}

std::vector<std::string> cancelJobWhileHandlerHangs(bool tls)
{
    OwnWorkstation workstation(tls);
    // The job never ends: only the cancel ends doJob.
    const boost::json::object message{{"type", "MESSAGE_FROM_SERVER"}, {"message", boost::json::object()}};
    workstation.fake().router().setJobScript(FakeJobScript().event(message));
    std::promise<void> handlerRuns;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    const auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    // Bounded, so that the round goes on where the library waits for it.
    link->setEventHandler(messageHandler([&](const boost::json::object&) {
        if (first.exchange(false)) {
            handlerRuns.set_value();
            released.wait_for(kHandlerHangs);
        }
    }));
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> cancelBegan;
    Clock::duration cancelTook{};
    std::thread canceller([&, runs = handlerRuns.get_future()] {
        if (runs.wait_for(kFirstCallback) == std::future_status::ready) {
            cancelBegan = Clock::now();
            link->cancelPendingOperations();
            cancelTook = Clock::now() - *cancelBegan;
        }
    });
    CvJob job(CvParameters{});
    link->doJob(job);
    const auto jobEnded = Clock::now();
    canceller.join();
    release.set_value();
    std::vector<std::string> found;
    if (cancelBegan && cancelTook > kPrompt) {
        found.push_back("slow cancel: cancelPendingOperations took " + milliseconds(cancelTook) +
                        " while a handler of the job's link did not return");
    }
    if (cancelBegan && jobEnded - *cancelBegan > kPrompt) {
        found.push_back("slow cancel: doJob ended " + milliseconds(jobEnded - *cancelBegan) +
                        " after the cancel began, while its link's handler did not return");
    }
    return found;
}

std::vector<std::string> letGoOfShutDownLinkWhileWorkstationHangs(bool tls, bool destroy)
{
    OwnWorkstation workstation(tls, true);
    auto link = workstation.connectedLink();
    if (!link) {
        return {};
    }
    link->shutDown();
    const auto began = std::chrono::steady_clock::now();
    if (destroy) {
        link.reset();
    } else {
        link->disconnect();
    }
    if (const auto took = std::chrono::steady_clock::now() - began; took > kPrompt) {
        return {std::string("slow let-go: the ") + (destroy ? "destructor" : "disconnect") +
                " of a shut-down link whose workstation hangs took " + milliseconds(took) + (tls ? " over TLS" : " over TCP") +
                " (it sends the close frame and does not wait for the answer)"};
    }
    return {};
}

} // namespace callback_wait_steps
