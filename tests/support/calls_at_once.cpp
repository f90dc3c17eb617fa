#include "support/calls_at_once.hpp"

#include "support/calls_at_once_record.hpp"
#include "support/error_parts.hpp"
#include "support/fake_link.hpp"
#include "support/returns_within.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link/marlek_link.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Status = MarlekLinkConnectionStatusEnum;
using Made = StormRecord::Call;
using Draw = std::mt19937_64;

// The workstation answers at once: a connect or a request that is ended by
// its time-out waited for something else, which the calls' bound reports.
constexpr auto kTimeout = 10min;
// A thread whose connection dropped cancels this long after its
// DISCONNECTED began, while the others' connects wait for it to return, and
// again as long after, ...
constexpr auto kConnectsWait = 350ms;
// ... which is asked to take longer still. The connects that had begun this
// margin before a cancel had reached the link by then, unless a thread
// stood still that long between noting a connect and making it.
constexpr auto kLongDisconnected = 800ms;
constexpr auto kReachedTheLink = 300ms;
// How long a thread waits for the callback it set out to meet (the
// connection may have gone meanwhile), and for the connects that waited
// for a long DISCONNECTED to return; past it the storm goes on in whatever
// shape it is in.
constexpr auto kMeeting = 300ms;
constexpr auto kSettling = 1s;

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

bool oneIn(Draw& draw, unsigned count)
{
    return std::uniform_int_distribution<unsigned>(1, count)(draw) == 1;
}

std::chrono::milliseconds between(Draw& draw, std::chrono::milliseconds low, std::chrono::milliseconds high)
{
    return std::chrono::milliseconds(std::uniform_int_distribution<long long>(low.count(), high.count())(draw));
}

// The link, its workstation and what the threads saw. Held by the thread
// that runs a step, so that a call that never returns keeps what it uses.
class Storm {
public:
    explicit Storm(const CallsAtOnce& plan)
        : plan(plan),
          seed(plan.draws.value_or(0)),
          workstation(workstationOptions(plan.tls)),
          link(linkToFake(workstation, plan.tls)),
          calling(plan.threads),
          connectorsLeft(plan.call == CallAtOnce::CONNECT_AND_DISCONNECT ? plan.threads : 1),
          statusDraw(seed * 7 + 1),
          handlerDraw(seed * 7 + 2)
    {
        link->setConnectionTimeout(kTimeout);
        link->setRequestTimeout(kTimeout);
        link->setConnectionStatusCallback([this](Status status) { hear(status); });
        if (plan.draws) {
            link->setEventHandler(messageHandler([this](const boost::json::object&) { handle(); }));
        }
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
        const auto index = record.begin(Made::DISCONNECT, ~0U);
        link->disconnect();
        record.end(index);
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
        // After a shut-down the status callback hears nothing more, not
        // even the end of a connection whose start it heard.
        if (!alternates(statuses)) {
            found.push_back("the status callback heard " + named(statuses) +
                            ", not CONNECTED and DISCONNECTED alternating");
        } else if (statuses.size() % 2 != 0 && !plan.shutDown) {
            found.push_back("the final disconnect returned before the last DISCONNECTED: the status callback heard " +
                            named(statuses));
        }
        if (succeeded > connectedHeard && !plan.shutDown) {
            found.push_back(std::to_string(succeeded) + " connects succeeded, but the status callback heard CONNECTED " +
                            std::to_string(connectedHeard) + " times");
        }
        if (besideAnother > 0) {
            found.push_back("the status callback ran beside itself " + std::to_string(besideAnother.load()) +
                            " times, first: " + record.firstStatusBesideItself());
        }
        if (const unsigned beside = record.disconnectedBesideHandler(); beside > 0) {
            found.push_back("DISCONNECTED ran beside an event handler " + std::to_string(beside) + " times");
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
        std::vector<Clock::time_point> upgrades;
        for (const FakeConnectionRecord& connection : workstation.connections()) {
            if (connection.answeredStatus == 101) {
                upgrades.push_back(connection.requested);
            }
        }
        if (connectedHeard > upgrades.size()) {
            found.push_back("the status callback heard CONNECTED " + std::to_string(connectedHeard) +
                            " times, for " + std::to_string(upgrades.size()) + " connections made");
        }
        for (std::string& fault : faultsOf(record.calls(), upgrades, kReachedTheLink)) {
            found.push_back(std::move(fault));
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
        record.statusBegins(status);
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(mutex);
            heard.push_back(status);
            lateCalls += letGoReturned ? 1 : 0;
            if (status == Status::DISCONNECTED) {
                ++disconnectedBegun;
            }
            if (plan.draws) {
                delay = statusDelay(status);
            }
        }
        changed.notify_all();
        std::this_thread::sleep_for(delay);
        record.statusReturns(status);
        --running;
    }

    // Under the lock.
    std::chrono::milliseconds statusDelay(Status status)
    {
        if (status == Status::DISCONNECTED && std::exchange(longDisconnectedAsked, false)) {
            return kLongDisconnected + between(statusDraw, 0ms, 100ms);
        }
        if (oneIn(statusDraw, 12)) {
            return status == Status::DISCONNECTED ? between(statusDraw, 50ms, 200ms) : between(statusDraw, 10ms, 50ms);
        }
        return between(statusDraw, 0ms, 2ms);
    }

    void handle()
    {
        record.handlerBegins();
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(mutex);
            ++handlersBegun;
            delay = oneIn(handlerDraw, 8) ? between(handlerDraw, 30ms, 80ms) : between(handlerDraw, 0ms, 10ms);
        }
        changed.notify_all();
        std::this_thread::sleep_for(delay);
        record.handlerReturns();
    }

    template <typename Call>
    ErrorCodeEnum make(unsigned number, Made kind, const char* name, Call&& call)
    {
        calling[number] = name;
        const auto index = record.begin(kind, number);
        const ErrorCodeEnum result = std::forward<Call>(call)();
        record.end(index, result);
        calling[number] = nullptr;
        return result;
    }

    ErrorCodeEnum connect(unsigned number)
    {
        {
            std::lock_guard lock(mutex);
            ++connecting;
        }
        const ErrorCodeEnum result =
            make(number, Made::CONNECT, "connect", [&] { return codeOf(link->connect()); });
        succeeded += result == ErrorCodeEnum::NONE ? 1 : 0;
        {
            std::lock_guard lock(mutex);
            --connecting;
        }
        changed.notify_all();
        return result;
    }

    void disconnect(unsigned number)
    {
        make(number, Made::DISCONNECT, "disconnect", [&] {
            link->disconnect();
            return ErrorCodeEnum::NONE;
        });
    }

    void cancel(unsigned number)
    {
        make(number, Made::CANCEL, "cancelPendingOperations", [&] {
            link->cancelPendingOperations();
            return ErrorCodeEnum::NONE;
        });
    }

    void shutDown(unsigned number)
    {
        make(number, Made::SHUT_DOWN, "shutDown", [&] {
            link->shutDown();
            return ErrorCodeEnum::NONE;
        });
    }

    void runThread(unsigned number)
    {
        if (number == 0 || plan.call == CallAtOnce::CONNECT_AND_DISCONNECT) {
            connectAndDisconnect(number);
            return;
        }
        // Once as each connect or disconnect begins, so that the call lands
        // inside it without starving it; stirred, after a drawn pause, so that
        // the connection lives now and then.
        Draw own(seed * 31 + number);
        std::uint64_t seen = 0;
        do {
            {
                std::lock_guard lock(mutex);
                seen = begun;
            }
            if (plan.draws) {
                std::this_thread::sleep_for(pause(own));
            }
            switch (plan.call) {
            case CallAtOnce::DISCONNECT:
                disconnect(number);
                break;
            case CallAtOnce::CANCEL:
                cancel(number);
                break;
            case CallAtOnce::REQUEST:
                make(number, Made::OTHER, "getWorkstationStatus", [&] {
                    static_cast<void>(link->getWorkstationStatus());
                    return ErrorCodeEnum::NONE;
                });
                break;
            case CallAtOnce::CONNECT_AND_DISCONNECT: // made above
                break;
            }
        } while (awaitNext(seen));
    }

    void connectAndDisconnect(unsigned number)
    {
        Draw own(seed * 31 + number);
        const unsigned shutDownRound = number == 0 && plan.shutDown
                                           ? std::uniform_int_distribution<unsigned>(plan.rounds / 4,
                                                                                     plan.rounds * 3 / 4)(own)
                                           : plan.rounds;
        for (unsigned round = 0; round < plan.rounds; ++round) {
            begin();
            const bool connected = connect(number) == ErrorCodeEnum::NONE;
            if (plan.draws) {
                stir(number, own, connected, round == shutDownRound);
                std::this_thread::sleep_for(pause(own));
            } else if (round == shutDownRound) {
                shutDown(number);
            }
            // A dropped connection's loss heard, its DISCONNECTED taking
            // long: a connect that waits for it beside the others', and the
            // let-go only once they have all returned.
            if (plan.draws && heldForLoss()) {
                begin();
                connect(number);
                static_cast<void>(heldForLoss());
            }
            begin();
            disconnect(number);
            if (plan.draws) {
                std::this_thread::sleep_for(pause(own));
            }
        }
        {
            std::lock_guard lock(mutex);
            --connectorsLeft;
        }
        changed.notify_all();
    }

    // After a connect: events for the handler, then at times a drop, a drop
    // with a cancel (or the shut-down) while connects wait for its long
    // DISCONNECTED, or a cancel at once; and at times an event whose
    // handler runs as the let-go comes.
    void stir(unsigned number, Draw& own, bool connected, bool shutDownNow)
    {
        if (oneIn(own, 2)) {
            pushEvents(std::uniform_int_distribution<int>(1, 3)(own));
        }
        // Where several other threads connect, most connects are ended by
        // another's let-go: those that connect meet the others' connects
        // more often.
        const unsigned drawn = std::uniform_int_distribution<unsigned>(0, 11)(own);
        const unsigned meeting = plan.call == CallAtOnce::CONNECT_AND_DISCONNECT && plan.threads > 2 ? 6 : 1;
        if (connected && (shutDownNow || drawn < meeting)) {
            dropWithLongDisconnected();
            for (int time = 0; time < 2; ++time) {
                std::this_thread::sleep_for(kConnectsWait);
                if (shutDownNow) {
                    shutDown(number);
                } else {
                    cancel(number);
                }
            }
            letConnectsSettle();
        } else if (shutDownNow) {
            shutDown(number);
        } else if (connected && drawn < meeting + 2) {
            workstation.dropConnection();
        } else if (drawn == meeting + 2) {
            cancel(number);
        } else if (connected && drawn <= meeting + 6) {
            meetHandler(oneIn(own, 4));
        }
    }

    // Between calls: none, a moment or a while.
    static std::chrono::milliseconds pause(Draw& own)
    {
        switch (std::uniform_int_distribution<int>(0, 2)(own)) {
        case 0: return 0ms;
        case 1: return between(own, 0ms, 2ms);
        default: return between(own, 2ms, 15ms);
        }
    }

    void pushEvents(int count)
    {
        for (int event = 0; event < count; ++event) {
            workstation.sendText(kServerMessage);
        }
    }

    // Returns once the DISCONNECTED has begun, or once the wait for it has
    // passed. Meanwhile the other threads hold their let-gos, which would
    // take the connection before its loss is heard, and connect once it
    // is: their connects wait for that DISCONNECTED together. They hold
    // them on until those connects have returned (letConnectsSettle), which
    // a let-go would end.
    void dropWithLongDisconnected()
    {
        std::unique_lock lock(mutex);
        const unsigned seen = disconnectedBegun;
        longDisconnectedAsked = true;
        letGos = LetGos::HELD_FOR_LOSS;
        workstation.dropConnection();
        static_cast<void>(changed.wait_for(lock, kMeeting, [&] { return disconnectedBegun != seen; }));
        letGos = LetGos::HELD;
        lock.unlock();
        changed.notify_all();
    }

    void letConnectsSettle()
    {
        std::unique_lock lock(mutex);
        static_cast<void>(changed.wait_for(lock, kSettling, [&] { return connecting == 0; }));
        letGos = LetGos::FREE;
        lock.unlock();
        changed.notify_all();
    }

    // True when the thread waited for a dropped connection's loss to be
    // heard; returns once let-gos are free again, or then.
    bool heldForLoss()
    {
        std::unique_lock lock(mutex);
        const bool held = letGos == LetGos::HELD_FOR_LOSS;
        changed.wait(lock, [&] { return letGos != (held ? LetGos::HELD_FOR_LOSS : LetGos::HELD); });
        return held;
    }

    // Returns once an event handler has begun, which runs as the let-go
    // comes, or once the wait for it has passed; the let-go's DISCONNECTED
    // then takes long if asked.
    void meetHandler(bool longDisconnected)
    {
        std::unique_lock lock(mutex);
        const unsigned seen = handlersBegun;
        longDisconnectedAsked = longDisconnectedAsked || longDisconnected;
        workstation.sendText(kServerMessage);
        static_cast<void>(changed.wait_for(lock, kMeeting, [&] { return handlersBegun != seen; }));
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
    const std::uint64_t seed;
    StormRecord record;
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
    unsigned disconnectedBegun = 0;
    unsigned handlersBegun = 0;
    bool longDisconnectedAsked = false;
    enum class LetGos { FREE, HELD_FOR_LOSS, HELD } letGos = LetGos::FREE;
    unsigned connecting = 0;
    // The callbacks' delays, the k-th call's from the k-th draw.
    Draw statusDraw;
    Draw handlerDraw;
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
