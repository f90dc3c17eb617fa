/*
 * Runs one randomized soak round. From a seed it draws 2 to 5 fake workstations with their links,
 * 2 to 4 threads and 10 to 60 steps per thread. Each thread then performs weighted random steps on
 * random links while a pusher floods every workstation with server messages. Handlers and status
 * callbacks that the steps register draw further steps from a second generator under drawMutex.
 * The round's own thread cancels every live link's pending work about once a second until the
 * threads finish. It then lets go of each link, waits for running callbacks, and returns the
 * findings gathered under findingsMutex.
 */
#include "soak_round.hpp"

#include "callback_wait_steps.hpp"
#include "exit_child.hpp"
#include "let_go_steps.hpp"

#include "support/calls_at_once.hpp"
#include "support/error_parts.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/fake_job_script.hpp"
#include "fake_workstation/tls_test_material.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobs.hpp"
#include "marlek_link_json/link_ll_session_flags.hpp"
#include "marlek_link_json/tls_configuration.hpp"

#include <array>
#include <future>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;
// Its workstation starts it and never ends it.
using EndlessJob = DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>;
using Step = SoakRound::Step;

// Set on every link the round makes, including the one in connectWhileDestroyed; kStalled is 9/10
// of it, 1.8 s.
constexpr auto kRequestTimeout = 2s;
// The workstations answer at once: a request that times out waited for
// something else of the library.
constexpr auto kStalled = kRequestTimeout * 9 / 10;
// timed never reports an ID timeout as a stall, since this limit is far below kStalled.
constexpr auto kIdTimeout = 300ms;
// The pusher in run sends one message to every slot's workstation, then sleeps this long.
constexpr auto kPushEvery = 2ms;
constexpr auto kConnectBegun = 300ms;
// Far below the round's hang bound: only a hang comes near it.
constexpr auto kCallsAtOnceBound = 60s;
// A callback draws a step for one event in this many.
constexpr unsigned kCallbackActsOneIn = 3;

// Gives the names used in the step trace and in stall findings; "?" is returned only for a value
// outside the listed enumerators.
const char* stepName(Step step)
{
    switch (step) {
    case Step::CONNECT: return "connect";
    case Step::DISCONNECT: return "disconnect";
    case Step::DESTROY: return "destroy";
    case Step::SET_HANDLER: return "setEventHandler";
    case Step::CLEAR_HANDLER: return "clearEventHandler";
    case Step::SET_STATUS_CALLBACK: return "setConnectionStatusCallback";
    case Step::CLEAR_STATUS_CALLBACK: return "clearConnectionStatusCallback";
    case Step::CANCEL: return "cancelPendingOperations";
    case Step::REQUEST: return "getWorkstationStatus";
    case Step::JOB: return "doJob";
    case Step::ENDLESS_JOB: return "doJob (never ends)";
    case Step::ID: return "id";
    case Step::DESTROYED_WHILE_CONNECTING: return "connect while the status callback destroys the link";
    case Step::REGISTER_WHILE_CALLBACKS_QUEUE: return "registrations while slow callbacks queue (own link)";
    case Step::LET_GO_WHILE_CALLBACKS_QUEUE: return "let-go while slow callbacks queue (own link)";
    case Step::CANCEL_JOB_WHILE_HANDLER_HANGS: return "cancel of a job whose handler does not return (own link)";
    case Step::LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS:
        return "let-go of a shut-down link whose workstation hangs (own link)";
    case Step::STATUS_AT_LET_GO: return "what the status callback heard by the let-go's return (own link)";
    case Step::INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION:
        return "stop request in a disconnect whose workstation never answers the close frame (own link)";
    case Step::JOB_WHILE_EARLIER_HANDLER_RUNS:
        return "stop or cancel of a job's call while an earlier job's handler runs (own link)";
    case Step::EXIT_AFTER_CLOSINGS: return "a child's exit after closings in callbacks (own process)";
    case Step::LET_GO_AFTER_INTERRUPTED_CONNECT: return "let-go after an interrupted connect (own link)";
    case Step::REQUESTS_AT_CONNECTED: return "requests as CONNECTED is reported (own link)";
    case Step::CALLS_AT_ONCE_ON_ONE_LINK: return "threads connecting and disconnecting at once (own link)";
    case Step::EXIT_INSIDE_CALLBACK: return "a child's exit inside a callback while its link closes (own process)";
    }
    return "?";
}

// Steps with their weights.
constexpr std::array<std::pair<Step, unsigned>, 25> kThreadSteps{{
    {Step::CONNECT, 4},
    {Step::DISCONNECT, 2},
    {Step::DESTROY, 2},
    {Step::SET_HANDLER, 2},
    {Step::CLEAR_HANDLER, 2},
    {Step::SET_STATUS_CALLBACK, 1},
    {Step::CLEAR_STATUS_CALLBACK, 1},
    {Step::CANCEL, 1},
    {Step::REQUEST, 4},
    {Step::JOB, 2},
    {Step::ENDLESS_JOB, 1},
    {Step::ID, 1},
    {Step::DESTROYED_WHILE_CONNECTING, 1},
    {Step::REGISTER_WHILE_CALLBACKS_QUEUE, 1},
    {Step::LET_GO_WHILE_CALLBACKS_QUEUE, 1},
    {Step::CANCEL_JOB_WHILE_HANDLER_HANGS, 1},
    {Step::LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS, 1},
    {Step::STATUS_AT_LET_GO, 2},
    {Step::INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION, 1},
    {Step::JOB_WHILE_EARLIER_HANDLER_RUNS, 1},
    {Step::EXIT_AFTER_CLOSINGS, 1},
    {Step::LET_GO_AFTER_INTERRUPTED_CONNECT, 1},
    {Step::REQUESTS_AT_CONNECTED, 1},
    {Step::CALLS_AT_ONCE_ON_ONE_LINK, 1},
    {Step::EXIT_INSIDE_CALLBACK, 1},
}};

// Relies on the enumerators' declared order: every step at or after STATUS_AT_LET_GO is routed to
// runLetGoStep by perform.
bool letGoStep(Step step)
{
    return step >= Step::STATUS_AT_LET_GO;
}

// These four go to runCallbackWaitStep, which passes on only the slot's TLS choice and never the
// slot's link.
bool callbackWaitStep(Step step)
{
    return step == Step::REGISTER_WHILE_CALLBACKS_QUEUE || step == Step::LET_GO_WHILE_CALLBACKS_QUEUE ||
           step == Step::CANCEL_JOB_WHILE_HANDLER_HANGS || step == Step::LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS;
}

// A callback starts no job that never ends (only a cancel or a let-go of
// its link would end it), nor a step that waits for a callback.
bool threadOnly(Step step)
{
    return step == Step::ENDLESS_JOB || step == Step::DESTROYED_WHILE_CONNECTING || callbackWaitStep(step) ||
           letGoStep(step);
}

// Steps not listed here are always allowed; each listed one is gated by an option of its own.
bool allowed(Step step, const SoakRoundOptions& options)
{
    switch (step) {
    case Step::DESTROYED_WHILE_CONNECTING: return options.destroyWhileConnecting;
    case Step::REGISTER_WHILE_CALLBACKS_QUEUE: return options.registrationDuringStream;
    case Step::LET_GO_WHILE_CALLBACKS_QUEUE: return options.letGoSilences;
    case Step::CANCEL_JOB_WHILE_HANDLER_HANGS: return options.jobWithHangingHandler;
    case Step::LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS: return options.hungWorkstation;
    case Step::STATUS_AT_LET_GO: return options.statusAtLetGo;
    case Step::INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION: return options.interruptedDisconnect;
    case Step::JOB_WHILE_EARLIER_HANDLER_RUNS: return options.jobAfterHangingHandler;
    case Step::EXIT_AFTER_CLOSINGS: return options.closingsBeforeExit;
    case Step::LET_GO_AFTER_INTERRUPTED_CONNECT: return options.letGoAfterInterruptedConnect;
    case Step::REQUESTS_AT_CONNECTED: return options.requestsAtConnected;
    case Step::CALLS_AT_ONCE_ON_ONE_LINK: return options.callsAtOnce;
    case Step::EXIT_INSIDE_CALLBACK: return options.exitInsideCallback;
    default: return true;
    }
}

Step drawStep(std::mt19937_64& draw, bool inCallback, const SoakRoundOptions& options)
{
    const auto drawable = [&](Step step) { return !(inCallback && threadOnly(step)) && allowed(step, options); };
    // With every option on, a thread's total is 37. CONNECT and REQUEST are always drawable, so
    // total is never zero and the modulo below is defined.
    unsigned total = 0;
    for (const auto& [step, weight] : kThreadSteps) {
        total += drawable(step) ? weight : 0;
    }
    // pick lies in [0, total), and the walk subtracts each drawable weight. For example, pick 5
    // passes CONNECT (4), leaving 1, which is below DISCONNECT's 2, so DISCONNECT is returned.
    auto pick = static_cast<unsigned>(draw() % total);
    for (const auto& [step, weight] : kThreadSteps) {
        const unsigned counted = drawable(step) ? weight : 0;
        if (pick < counted) {
            return step;
        }
        pick -= counted;
    }
    // Reached only if the walk ran past every weight; it keeps the function returning a step.
    return Step::REQUEST;
}

// Inclusive at both ends: drawn(draw, 2, 5) takes draw() % 4 and adds 2, which gives 2 to 5.
std::size_t drawn(std::mt19937_64& draw, std::size_t low, std::size_t high)
{
    return low + static_cast<std::size_t>(draw() % (high - low + 1));
}

// Default script for every slot workstation: three server messages 5 ms apart, then a finished
// job, so a JOB step gets events before its result.
FakeJobScript finiteJob()
{
    const boost::json::object message{{"type", "MESSAGE_FROM_SERVER"}, {"message", boost::json::object()}};
    return FakeJobScript().event(message).sleep(5ms).event(message).sleep(5ms).event(message).jobDone(
        "FINISHED", "RUN_TO_COMPLETION", ErrorObject());
}

} // namespace

// One fake workstation that lives as long as the round, plus the link currently aimed at it, which
// DESTROY swaps for a fresh one.
struct SoakRound::Slot {
    bool tls = false;
    std::unique_ptr<FakeWorkstation> workstation;
    // Held by the slot; a step holds a copy while it runs, so the last one
    // to let go destroys it, in a callback of the link itself too.
    std::mutex mutex;
    std::shared_ptr<MarlekLink> link;
    // connect and disconnect are for one thread at a time: a thread waits
    // for its turn, a callback skips its step.
    std::mutex lifecycle;
    // Two fixed handlers per slot. The actor's hash picks one, so SET and CLEAR steps from
    // different actors may or may not meet the same handler.
    std::array<std::shared_ptr<MarlekLinkEventHandler>, 2> handlers;

    // Copies the pointer under the mutex, so the caller's copy keeps the link alive even if
    // DESTROY swaps it out meanwhile.
    std::shared_ptr<MarlekLink> current()
    {
        std::lock_guard lock(mutex);
        return link;
    }
};

// The draws run in a fixed order (link count, thread count, steps per thread, then one TLS draw
// per link), so a seed rebuilds the same round. Callbacks draw from a generator seeded apart from
// this one.
SoakRound::SoakRound(std::uint64_t seed, const SoakRoundOptions& options)
    : seed(seed), draw(seed), options(options), callbackDraw(seed ^ 0x5eed)
{
    const std::size_t linkCount = drawn(draw, 2, 5);
    threadCount = drawn(draw, 2, 4);
    stepsPerThread = drawn(draw, 10, 60);
    for (std::size_t index = 0; index < linkCount; ++index) {
        auto slot = std::make_unique<Slot>();
        slot->tls = draw() % 2 == 0;
        FakeWorkstationOptions options;
        if (slot->tls) {
            options.tls = TlsTestMaterial::shared().localhost;
        }
        slot->workstation = std::make_unique<FakeWorkstation>(options);
        slot->workstation->router().setJobScript(finiteJob());
        // The OCV job name gets an empty script, which is the job EndlessJob asks for; every other
        // job gets the finite default.
        slot->workstation->router().setJobScript(std::string(JobNames::OCV_JOB_NAME), FakeJobScript());
        for (auto& handler : slot->handlers) {
            // Each handler reports its own slot index, which onCallback uses both in the actor
            // text and as the "own" target.
            handler = messageHandler([this, index](const boost::json::object&) { onCallback(index, "event handler"); });
        }
        slots.push_back(std::move(slot));
    }
    for (std::size_t index = 0; index < slots.size(); ++index) {
        // makeLink reads the slot through slots[index], so links are made once every slot has been
        // pushed.
        slots[index]->link = makeLink(index);
    }
}

SoakRound::~SoakRound() = default;

// For example, "3 threads of 20 steps; links: 0 TLS 1 TCP".
std::string SoakRound::description() const
{
    std::string text = std::to_string(threadCount) + " threads of " + std::to_string(stepsPerThread) + " steps; links:";
    for (std::size_t index = 0; index < slots.size(); ++index) {
        text += " " + std::to_string(index) + (slots[index]->tls ? " TLS" : " TCP");
    }
    return text;
}

std::shared_ptr<MarlekLink> SoakRound::makeLink(std::size_t index)
{
    const Slot& slot = *slots[index];
    const unsigned flags = slot.tls ? (MarlekLinkConnectionFlags::USE_SSL | MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS) : 0;
    auto link = std::make_shared<MarlekLink>(slot.tls ? "localhost" : "127.0.0.1", slot.workstation->port(), flags);
    link->setRequestTimeout(kRequestTimeout);
    {
        std::lock_guard lock(liveMutex);
        // Expired entries are pruned at each new link, so live keeps only links that a slot or a
        // running step may still hold; cancelEveryLink walks it.
        std::erase_if(live, [](const auto& held) { return held.expired(); });
        live.push_back(link);
    }
    if (slot.tls) {
        TlsConfiguration configuration;
        configuration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
        link->sslSetTlsConfiguration(configuration);
    }
    return link;
}

void SoakRound::onCallback(std::size_t own, const char* what)
{
    // Once letGoOfEveryLink sets ending, callbacks start nothing, so no fresh link is made while
    // the slots are emptied.
    if (ending) {
        return;
    }
    // Counted before the draw so letGoOfEveryLink waits even for a callback that then does
    // nothing; every return path decrements it.
    ++callbacksRunning;
    Step step{};
    std::size_t target = 0;
    {
        std::lock_guard lock(drawMutex);
        // Only a draw divisible by kCallbackActsOneIn goes on, so with 3 about two callbacks in
        // three return here.
        if (callbackDraw() % kCallbackActsOneIn != 0) {
            --callbacksRunning;
            return;
        }
        step = drawStep(callbackDraw, true, options);
        // Mostly another link: the waits between links are what a callback risks.
        target = callbackDraw() % 3 == 0 ? own : callbackDraw() % slots.size();
    }
    // Runs outside drawMutex, so callbacks of other links can draw while this step blocks.
    perform(step, target, std::string(what) + " of link " + std::to_string(own), true);
    --callbacksRunning;
}

void SoakRound::perform(Step step, std::size_t target, const std::string& actor, bool inCallback)
{
    Slot& slot = *slots[target];
    // Each path out of this function closes the entry it opens with steps.end(began).
    const auto began = steps.begin(actor + ": " + stepName(step) + " on link " + std::to_string(target));
    if (step == Step::DESTROYED_WHILE_CONNECTING) {
        connectWhileDestroyed(target);
        steps.end(began);
        return;
    }
    if (callbackWaitStep(step)) {
        runCallbackWaitStep(step, target, actor);
        steps.end(began);
        return;
    }
    if (letGoStep(step)) {
        runLetGoStep(step, target, actor);
        steps.end(began);
        return;
    }
    if (step == Step::DESTROY) {
        std::shared_ptr<MarlekLink> previous;
        {
            std::lock_guard lock(slot.mutex);
            // Once the round is ending, DESTROY leaves the slot null instead of making a fresh
            // link, so later steps on that slot return at once.
            previous = std::exchange(slot.link, ending ? nullptr : makeLink(target));
        }
        // Destroyed here unless a step on another thread still holds it.
        previous.reset();
        steps.end(began);
        return;
    }
    const auto link = slot.current();
    // Null only after an end-of-round DESTROY emptied the slot.
    if (!link) {
        steps.end(began);
        return;
    }
    std::unique_lock lifecycle(slot.lifecycle, std::defer_lock);
    switch (step) {
    case Step::CONNECT:
    case Step::DISCONNECT:
        // The comma expression makes a thread lock and then go on, while a callback goes on only
        // if try_lock succeeds. The lock is released when lifecycle leaves scope at the end of
        // perform.
        if (inCallback ? lifecycle.try_lock() : (lifecycle.lock(), true)) {
            if (step == Step::CONNECT) {
                link->connect();
            } else {
                link->disconnect();
            }
        }
        break;
    case Step::SET_HANDLER:
        // Hashing the actor means the same actor text always names the same one of the two
        // handlers.
        link->setEventHandler(slot.handlers[std::hash<std::string>()(actor) % 2]);
        break;
    case Step::CLEAR_HANDLER:
        link->clearEventHandler(slot.handlers[std::hash<std::string>()(actor) % 2]);
        break;
    case Step::SET_STATUS_CALLBACK:
        link->setConnectionStatusCallback(
            [this, target](MarlekLinkConnectionStatusEnum) { onCallback(target, "status callback"); });
        break;
    case Step::CLEAR_STATUS_CALLBACK:
        link->setConnectionStatusCallback({});
        break;
    case Step::CANCEL:
        link->cancelPendingOperations();
        break;
    // Nothing here ends this job; it returns once the cancel that run issues about every second
    // reaches the link.
    case Step::ENDLESS_JOB: {
        EndlessJob job(OcvParameters{});
        link->doJob(job);
        break;
    }
    case Step::REQUEST:
    case Step::JOB:
    case Step::ID:
        timed(step, target, actor, inCallback, *link);
        break;
    // Handled by the early returns above and listed only so the switch covers every Step.
    case Step::DESTROY:
    case Step::DESTROYED_WHILE_CONNECTING:
    case Step::REGISTER_WHILE_CALLBACKS_QUEUE:
    case Step::LET_GO_WHILE_CALLBACKS_QUEUE:
    case Step::CANCEL_JOB_WHILE_HANDLER_HANGS:
    case Step::LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS:
    case Step::STATUS_AT_LET_GO:
    case Step::INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION:
    case Step::JOB_WHILE_EARLIER_HANDLER_RUNS:
    case Step::EXIT_AFTER_CLOSINGS:
    case Step::LET_GO_AFTER_INTERRUPTED_CONNECT:
    case Step::REQUESTS_AT_CONNECTED:
    case Step::CALLS_AT_ONCE_ON_ONE_LINK:
    case Step::EXIT_INSIDE_CALLBACK:
        break;
    }
    steps.end(began);
}

void SoakRound::timed(Step step, std::size_t target, const std::string& actor, bool inCallback, MarlekLink& link)
{
    const auto began = std::chrono::steady_clock::now();
    ErrorObject error;
    if (step == Step::REQUEST) {
        // A few in a row: a callback that waits on another link is in a
        // request more often than not.
        for (std::size_t request = 0; request < std::hash<std::string>()(actor) % 8 + 1 && codeOf(error) == ErrorCodeEnum::NONE; ++request) {
            if (auto status = link.getWorkstationStatus(); !status) {
                error = status.error();
            }
        }
    } else if (step == Step::JOB) {
        CvJob job(CvParameters{});
        error = link.doJob(job);
    } else if (auto identity = link.id(kIdTimeout); !identity) {
        error = identity.error();
    }
    const auto took = std::chrono::steady_clock::now() - began;
    // Only a REQUEST or JOB that timed out after at least kStalled (1.8 s) counts as a stall; a
    // timeout reached sooner is left unreported.
    if (step != Step::ID && codeOf(error) == ErrorCodeEnum::OPERATION_TIMED_OUT && took >= kStalled) {
        std::lock_guard lock(findingsMutex);
        found.push_back(std::string("stall: ") + actor + (inCallback ? " (in a callback)" : "") + ": " +
                        stepName(step) + " on link " + std::to_string(target) + " timed out after " +
                        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                        " ms although its workstation answers at once");
    }
}

void SoakRound::connectWhileDestroyed(std::size_t target)
{
    // The link may be destroyed only once connect has begun: the step tells
    // the callback when it calls, and the callback gives the call a wide
    // margin (kConnectBegun) to get there before it destroys the link.
    FakeWorkstationOptions options;
    if (slots[target]->tls) {
        options.tls = TlsTestMaterial::shared().localhost;
    }
    // A workstation of the step's own, so dropping its connection touches no slot's link.
    FakeWorkstation workstation(options);
    struct Shared {
        std::promise<void> callbackRuns;
        std::promise<void> connecting;
        std::promise<void> destroyed;
        std::atomic<bool> first{true};
    };
    auto shared = std::make_shared<Shared>();
    // Held by no smart pointer: the status callback deletes it from inside the link's own
    // callback.
    auto* link = new MarlekLink(slots[target]->tls ? "localhost" : "127.0.0.1", workstation.port(),
                                slots[target]->tls ? MarlekLinkConnectionFlags::USE_SSL |
                                                         MarlekLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS
                                                   : 0);
    link->setRequestTimeout(kRequestTimeout);
    if (slots[target]->tls) {
        TlsConfiguration configuration;
        configuration.trusted_ca_certificates = {TlsTestMaterial::shared().ca.certificatePem};
        link->sslSetTlsConfiguration(configuration);
    }
    // If the first connect fails, no callback will run, so the link is deleted here.
    if (codeOf(link->connect()) != ErrorCodeEnum::NONE) {
        delete link;
        return;
    }
    link->setConnectionStatusCallback([shared, link](MarlekLinkConnectionStatusEnum status) {
        // Only the first DISCONNECTED acts; the exchange makes later reports, including any from
        // the second connect, return at once.
        if (status != MarlekLinkConnectionStatusEnum::DISCONNECTED || !shared->first.exchange(false)) {
            return;
        }
        shared->callbackRuns.set_value();
        // Waits until the step's thread is about to call connect, then sleeps kConnectBegun before
        // the delete.
        shared->connecting.get_future().wait();
        std::this_thread::sleep_for(kConnectBegun);
        delete link;
        shared->destroyed.set_value();
    });
    // The wait below relies on this drop making the link report DISCONNECTED, which starts the
    // callback.
    workstation.dropConnection();
    shared->callbackRuns.get_future().wait();
    shared->connecting.set_value();
    // Not touched after this call: the callback destroys it meanwhile.
    link->connect();
    // Returns only after the delete, so the local workstation outlives the link.
    shared->destroyed.get_future().wait();
}

void SoakRound::runCallbackWaitStep(Step step, std::size_t target, const std::string& actor)
{
    // Drawn from the actor, as the requests' count is: the thread's own
    // draw stays what it was without these steps.
    const std::size_t drawn = std::hash<std::string>()(actor);
    const bool tls = slots[target]->tls;
    std::vector<std::string> faults;
    if (step == Step::REGISTER_WHILE_CALLBACKS_QUEUE) {
        // Passes a count from 1 to 5, taken from the hash.
        faults = callback_wait_steps::registerWhileCallbacksQueue(tls, static_cast<unsigned>(drawn % 5 + 1));
    } else if (step == Step::LET_GO_WHILE_CALLBACKS_QUEUE) {
        faults = callback_wait_steps::letGoWhileCallbacksQueue(tls, drawn % 2 == 0);
    } else if (step == Step::CANCEL_JOB_WHILE_HANDLER_HANGS) {
        faults = callback_wait_steps::cancelJobWhileHandlerHangs(tls);
    } else {
        faults = callback_wait_steps::letGoOfShutDownLinkWhileWorkstationHangs(tls, drawn % 2 == 0);
    }
    // Each finding is prefixed with the actor so the report names the step that produced it.
    std::lock_guard lock(findingsMutex);
    for (auto& fault : faults) {
        found.push_back(actor + ": " + std::move(fault));
    }
}

void SoakRound::runLetGoStep(Step step, std::size_t target, const std::string& actor)
{
    // Drawn from the actor, as the requests' count is: the thread's own
    // draw stays what it was without these steps.
    const std::size_t drawn = std::hash<std::string>()(actor);
    const bool tls = slots[target]->tls;
    // Bit 0 of the hash picks destroy and the next two bits pick the delay. For example, hash 6
    // gives destroy true and 6 / 2 % 4 = 3, so 1000 ms.
    const bool destroy = drawn % 2 == 0;
    const std::array<std::chrono::milliseconds, 4> delays{0ms, 10ms, 100ms, 1000ms};
    const auto delay = delays[drawn / 2 % delays.size()];
    std::vector<std::string> faults;
    switch (step) {
    case Step::STATUS_AT_LET_GO:
        faults = let_go_steps::statusHearsDisconnectedOnce(tls, destroy,
                                                           static_cast<let_go_steps::Running>(drawn / 2 % 3));
        break;
    case Step::INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION:
        faults = let_go_steps::interruptedDisconnectOfHungWorkstation(tls, delay);
        break;
    case Step::JOB_WHILE_EARLIER_HANDLER_RUNS:
        // Quartered delays: 0, 2, 25 or 250 ms.
        faults = let_go_steps::jobWhileEarlierHandlerRuns(tls, destroy, drawn / 8 % 2 == 0, delay / 4);
        break;
    case Step::EXIT_AFTER_CLOSINGS:
        faults = exit_child::exitAfterClosings(destroy, drawn / 2 % 2 == 0);
        break;
    case Step::EXIT_INSIDE_CALLBACK:
        // The code tells the callback's exit from any other.
        faults = exit_child::exitInsideCallback({tls, static_cast<exit_child::ExitInside>(drawn / 2 % 3), destroy,
                                                 drawn / 6 % 2 == 0, static_cast<int>(10 + drawn / 12 % 100)});
        break;
    case Step::LET_GO_AFTER_INTERRUPTED_CONNECT:
        // A twentieth of the delay: 0, 0, 5 or 50 ms.
        faults = let_go_steps::letGoAfterInterruptedConnect(tls, destroy, delay / 20);
        break;
    case Step::CALLS_AT_ONCE_ON_ONE_LINK: {
        const auto call = static_cast<CallAtOnce>(drawn / 3 % 4);
        // The first field ranges from 2 to 4, the call is one of four, and the last field ranges
        // from 3 to 10, each from a different slice of the hash.
        CallsAtOnce plan{static_cast<unsigned>(drawn % 3 + 2), call, tls, static_cast<unsigned>(drawn / 12 % 8 + 3)};
        // Plain, stirred by draws of the step's own, or stirred and ended
        // by a shut-down.
        if (const auto stirring = drawn / 96 % 3; stirring > 0) {
            plan.draws = drawn / 288;
            plan.shutDown = stirring == 2;
        }
        faults = callsAtOnceOnOneLink(plan, kCallsAtOnceBound);
        break;
    }
    default:
        // REQUESTS_AT_CONNECTED lands here, with a count from 1 to 20.
        faults = let_go_steps::requestsAtConnected(tls, static_cast<unsigned>(drawn % 20 + 1));
        break;
    }
    std::lock_guard lock(findingsMutex);
    for (auto& fault : faults) {
        found.push_back(actor + ": " + std::move(fault));
    }
}

void SoakRound::runThread(std::size_t number)
{
    // Seeded from the round seed and the thread's number, so a seed replays each thread's step
    // sequence, though the threads' interleaving may differ.
    std::mt19937_64 own(seed * 31 + number);
    for (std::size_t index = 0; index < stepsPerThread; ++index) {
        const Step step = drawStep(own, false, options);
        const std::size_t target = own() % slots.size();
        perform(step, target, "thread " + std::to_string(number) + " step " + std::to_string(index), false);
    }
}

void SoakRound::cancelEveryLink()
{
    // Weak pointers are locked into strong ones under liveMutex and cancelled outside it, so a
    // callback that makes a link can take liveMutex meanwhile.
    std::vector<std::shared_ptr<MarlekLink>> links;
    {
        std::lock_guard lock(liveMutex);
        for (const auto& held : live) {
            if (auto link = held.lock()) {
                links.push_back(std::move(link));
            }
        }
    }
    // Not traced: the steps of a hang would drown in these.
    for (const auto& link : links) {
        link->cancelPendingOperations();
    }
}

void SoakRound::letGoOfEveryLink()
{
    // Set first so onCallback stops drawing and each DESTROY below stores null.
    ending = true;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        perform(Step::DESTROY, index, "end of the round", false);
    }
    // A callback that had begun before may still hold a link.
    while (callbacksRunning > 0) {
        // Polls every 10 ms until no callback is left in flight.
        std::this_thread::sleep_for(10ms);
    }
}

std::vector<std::string> SoakRound::run()
{
    std::atomic<bool> pushing{true};
    // Captures slots by reference; it is joined before run returns, while the workstations still
    // exist.
    std::thread pusher([&] {
        while (pushing) {
            for (const auto& slot : slots) {
                slot->workstation->sendText(kServerMessage);
            }
            std::this_thread::sleep_for(kPushEvery);
        }
    });
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> threads;
    for (std::size_t number = 0; number < threadCount; ++number) {
        threads.emplace_back([this, number, &done] {
            runThread(number);
            ++done;
        });
    }
    // A job that never ends, and a connect or request that another step
    // left waiting, end by a cancel: the round's own thread cancels every
    // link's pending work once a second until the threads are through.
    while (done < threadCount) {
        // Up to 100 sleeps of 10 ms, about a second, leaving early once every thread is done.
        for (int wait = 0; wait < 100 && done < threadCount; ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        if (done < threadCount) {
            cancelEveryLink();
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Links are let go before the pusher stops, so the workstations keep sending while the links
    // are destroyed.
    letGoOfEveryLink();
    pushing = false;
    pusher.join();
    std::lock_guard lock(findingsMutex);
    // Returns a copy of the findings, taken under findingsMutex.
    return found;
}
