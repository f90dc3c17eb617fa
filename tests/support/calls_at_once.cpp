#include "support/calls_at_once.hpp"

#include "support/error_parts.hpp"
#include "support/fake_link.hpp"
#include "support/returns_within.hpp"

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link/marlek_link.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Status = MarlekLinkConnectionStatusEnum;

// The workstation answers at once: a connect or a request that is ended by
// its time-out waited for something else, which the calls' bound reports.
constexpr auto kTimeout = 10min;

FakeWorkstationOptions workstationOptions(bool tls)
{
    FakeWorkstationOptions options;
    if (tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    return options;
}

bool alternates(const std::vector<Status>& statuses)
{
    for (std::size_t index = 0; index < statuses.size(); ++index) {
        if (statuses[index] != (index % 2 == 0 ? Status::CONNECTED : Status::DISCONNECTED)) {
            return false;
        }
    }
    return true;
}

std::string named(const std::vector<Status>& statuses)
{
    std::string text;
    for (const Status status : statuses) {
        text += text.empty() ? "" : " ";
        text += status == Status::CONNECTED ? "CONNECTED" : "DISCONNECTED";
    }
    return "[" + text + "]";
}

// The link, its workstation and what the threads saw. Held by the thread
// that runs a step, so that a call that never returns keeps what it uses.
class Storm {
public:
    explicit Storm(const CallsAtOnce& plan)
        : plan(plan),
          workstation(workstationOptions(plan.tls)),
          link(linkToFake(workstation, plan.tls)),
          calling(plan.threads),
          connectorsLeft(plan.call == CallAtOnce::CONNECT_AND_DISCONNECT ? plan.threads : 1)
    {
        link->setConnectionTimeout(kTimeout);
        link->setRequestTimeout(kTimeout);
        link->setConnectionStatusCallback([this](Status status) { hear(status); });
    }

    void runThreads()
    {
        std::vector<std::thread> threads;
        for (unsigned number = 0; number < plan.threads; ++number) {
            threads.emplace_back([this, number] { runThread(number); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    void finalDisconnect()
    {
        link->disconnect();
        std::lock_guard lock(mutex);
        letGoReturned = true;
    }

    std::vector<std::string> checkFinalDisconnect(std::chrono::milliseconds bound)
    {
        std::vector<std::string> found;
        std::vector<Status> statuses;
        {
            std::lock_guard lock(mutex);
            statuses = heard;
        }
        const auto connectedHeard = static_cast<unsigned>(std::ranges::count(statuses, Status::CONNECTED));
        if (!alternates(statuses)) {
            found.push_back("the status callback heard " + named(statuses) +
                            ", not CONNECTED and DISCONNECTED alternating");
        } else if (statuses.size() % 2 != 0) {
            found.push_back("the final disconnect returned before the last DISCONNECTED: the status callback heard " +
                            named(statuses));
        }
        if (succeeded > connectedHeard) {
            found.push_back(std::to_string(succeeded) + " connects succeeded, but the status callback heard CONNECTED " +
                            std::to_string(connectedHeard) + " times");
        }
        if (besideAnother > 0) {
            found.push_back("the status callback ran beside itself " + std::to_string(besideAnother.load()) + " times");
        }
        if (link->isConnected()) {
            found.push_back("connected after the final disconnect");
        }
        const bool allEnded = workstation.waitUntil(
            [](const std::vector<FakeConnectionRecord>& connections) {
                return std::ranges::all_of(connections, &FakeConnectionRecord::ended);
            },
            bound);
        if (!allEnded) {
            found.push_back("a connection to the workstation outlived the final disconnect");
        }
        const auto upgraded = static_cast<unsigned>(std::ranges::count_if(
            workstation.connections(), [](const FakeConnectionRecord& record) { return record.answeredStatus == 101; }));
        if (connectedHeard > upgraded) {
            found.push_back("the status callback heard CONNECTED " + std::to_string(connectedHeard) +
                            " times, for " + std::to_string(upgraded) + " connections made");
        }
        return found;
    }

    void destroyLink() { link.reset(); }

    unsigned heardAfterFinalDisconnect()
    {
        std::lock_guard lock(mutex);
        return lateCalls;
    }

    // The calls that have not returned.
    std::string stillCalling() const
    {
        std::string text;
        for (unsigned number = 0; number < plan.threads; ++number) {
            if (const char* call = calling[number].load()) {
                text += (text.empty() ? "" : ", ") + std::string(call) + " on thread " + std::to_string(number);
            }
        }
        return text.empty() ? "none" : text;
    }

private:
    void hear(Status status)
    {
        if (running.fetch_add(1) > 0) {
            ++besideAnother;
        }
        {
            std::lock_guard lock(mutex);
            heard.push_back(status);
            lateCalls += letGoReturned ? 1 : 0;
        }
        --running;
    }

    template <typename Call>
    void make(unsigned number, const char* name, Call&& call)
    {
        calling[number] = name;
        std::forward<Call>(call)();
        calling[number] = nullptr;
    }

    void runThread(unsigned number)
    {
        if (number == 0 || plan.call == CallAtOnce::CONNECT_AND_DISCONNECT) {
            for (unsigned round = 0; round < plan.rounds; ++round) {
                begin();
                make(number, "connect", [&] { succeeded += codeOf(link->connect()) == ErrorCodeEnum::NONE ? 1 : 0; });
                begin();
                make(number, "disconnect", [&] { link->disconnect(); });
            }
            {
                std::lock_guard lock(mutex);
                --connectorsLeft;
            }
            changed.notify_all();
            return;
        }
        // Once as each connect or disconnect begins, so that the call lands
        // inside it without starving it.
        std::uint64_t seen = 0;
        do {
            {
                std::lock_guard lock(mutex);
                seen = begun;
            }
            switch (plan.call) {
            case CallAtOnce::DISCONNECT:
                make(number, "disconnect", [&] { link->disconnect(); });
                break;
            case CallAtOnce::CANCEL:
                make(number, "cancelPendingOperations", [&] { link->cancelPendingOperations(); });
                break;
            case CallAtOnce::REQUEST:
                make(number, "getWorkstationStatus", [&] { static_cast<void>(link->getWorkstationStatus()); });
                break;
            case CallAtOnce::CONNECT_AND_DISCONNECT: // made above
                break;
            }
        } while (awaitNext(seen));
    }

    void begin()
    {
        {
            std::lock_guard lock(mutex);
            ++begun;
        }
        changed.notify_all();
    }

    // False once every thread that connects is through.
    bool awaitNext(std::uint64_t seen)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return begun != seen || connectorsLeft == 0; });
        return connectorsLeft > 0;
    }

    const CallsAtOnce plan;
    FakeWorkstation workstation;
    std::unique_ptr<MarlekLink> link;
    // Of each thread, the call it is in.
    std::vector<std::atomic<const char*>> calling;
    std::atomic<unsigned> succeeded{0};
    std::atomic<int> running{0};
    std::atomic<unsigned> besideAnother{0};

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    unsigned connectorsLeft;
    // Connects and disconnects begun.
    std::uint64_t begun = 0;
    std::vector<Status> heard;
    bool letGoReturned = false;
    unsigned lateCalls = 0;
};

} // namespace

std::vector<std::string> callsAtOnceOnOneLink(const CallsAtOnce& plan, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(deadline - Clock::now(), Clock::duration()));
    };
    auto storm = std::make_shared<Storm>(plan);
    // The step's thread lets go of its hold before it reports its return,
    // so that the storm ends here unless a call hangs.
    const auto step = [&storm](void (Storm::*run)()) {
        return [held = storm, run]() mutable {
            ((*held).*run)();
            held.reset();
        };
    };
    if (!returnsWithin(left(), step(&Storm::runThreads))) {
        return {"hang: calls still under way: " + storm->stillCalling()};
    }
    if (!returnsWithin(left(), step(&Storm::finalDisconnect))) {
        return {"hang: the final disconnect did not return"};
    }
    auto found = storm->checkFinalDisconnect(left());
    // The destructor waits for every callback of the link: a late status
    // call has been counted once it returns.
    if (!returnsWithin(left(), step(&Storm::destroyLink))) {
        found.emplace_back("hang: the link's destructor did not return");
        return found;
    }
    if (const unsigned late = storm->heardAfterFinalDisconnect(); late > 0) {
        found.push_back("the status callback was called " + std::to_string(late) +
                        " times after the final disconnect returned");
    }
    return found;
}
