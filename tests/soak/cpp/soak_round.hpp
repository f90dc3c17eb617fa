#pragma once

#include "soak_trace.hpp"

#include "fake_workstation/fake_workstation.hpp"
#include "marlek_link/marlek_link.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class MarlekLinkEventHandler;

// What a round may draw beyond the plain steps.
struct SoakRoundOptions {
    // The step DESTROYED_WHILE_CONNECTING: it ends the process where a
    // destroyed link's connect goes on.
    bool destroyWhileConnecting = true;
    // The steps of the shapes drawn only when asked for (link_soak --shape),
    // so that the draw of a seed without them stays what it was.
    bool registrationDuringStream = false;
    bool letGoSilences = false;
    bool jobWithHangingHandler = false;
    bool hungWorkstation = false;
    bool statusAtLetGo = false;
    bool interruptedDisconnect = false;
    bool jobAfterHangingHandler = false;
    bool closingsBeforeExit = false;
    bool letGoAfterInterruptedConnect = false;
    bool requestsAtConnected = false;
    bool callsAtOnce = false;
    bool exitInsideCallback = false;
};

// One drawn round of the soak: links over TCP and TLS, each to a fake
// workstation of its own that keeps pushing events, and threads that each
// run a drawn sequence of steps on them: connect, disconnect, destroy,
// registrations, cancels, requests, jobs and ids. The links' callbacks draw
// steps too, on their own link and on others. The seed gives the links,
// the threads' sequences and the callbacks' draws (not the interleaving).
class SoakRound {
public:
    enum class Step {
        CONNECT,
        DISCONNECT,
        DESTROY,
        SET_HANDLER,
        CLEAR_HANDLER,
        SET_STATUS_CALLBACK,
        CLEAR_STATUS_CALLBACK,
        CANCEL,
        REQUEST,
        JOB,
        ENDLESS_JOB,
        ID,
        // A link of the step's own, over the slot's kind of connection: its
        // connection drops, its status callback destroys it while the step
        // connects it again.
        DESTROYED_WHILE_CONNECTING,
        // Steps with a link of their own whose callbacks take long or do not
        // return, or whose workstation hangs (callback_wait_steps.hpp):
        // registrations while the slow callbacks queue; a disconnect or
        // destruction then; a cancel of a job whose handler does not return;
        // a let-go of a shut-down link whose workstation hangs.
        REGISTER_WHILE_CALLBACKS_QUEUE,
        LET_GO_WHILE_CALLBACKS_QUEUE,
        CANCEL_JOB_WHILE_HANDLER_HANGS,
        LET_GO_OF_SHUT_DOWN_LINK_WHILE_WORKSTATION_HANGS,
        // Steps with a link of their own that check a let-go's and a
        // connect's promises (let_go_steps.hpp): what the status callback
        // hears by a let-go's return; a stop request in a disconnect whose
        // workstation never answers the close frame, and in a job's call
        // while an earlier job's handler runs; a let-go after an
        // interrupted connect; requests as CONNECTED is reported. And a
        // child process whose exit follows closings (exit_child.hpp).
        // Then threads that connect and disconnect one link of the step's
        // own at once, with others disconnecting, cancelling or asking it
        // meanwhile, plainly or stirred by slow callbacks, events, drops and
        // cancels, at times ended by a shut-down (support/calls_at_once.hpp):
        // the round's own links take connect and disconnect one thread at a
        // time. Last, a child process whose exit is made inside a callback
        // of a link while that link's close runs on a thread of its own
        // (exit_child.hpp).
        STATUS_AT_LET_GO,
        INTERRUPTED_DISCONNECT_OF_HUNG_WORKSTATION,
        JOB_WHILE_EARLIER_HANDLER_RUNS,
        EXIT_AFTER_CLOSINGS,
        LET_GO_AFTER_INTERRUPTED_CONNECT,
        REQUESTS_AT_CONNECTED,
        CALLS_AT_ONCE_ON_ONE_LINK,
        EXIT_INSIDE_CALLBACK,
    };

    SoakRound(std::uint64_t seed, const SoakRoundOptions& options);
    ~SoakRound();

    SoakRound(const SoakRound&) = delete;
    SoakRound& operator=(const SoakRound&) = delete;

    // Runs the threads to the end of their sequences, then lets go of
    // every link. Returns the faults seen that are not crashes or hangs.
    std::vector<std::string> run();

    std::string description() const;
    const SoakTrace& trace() const { return steps; }

private:
    struct Slot;

    std::shared_ptr<MarlekLink> makeLink(std::size_t index);
    void runThread(std::size_t number);
    void onCallback(std::size_t own, const char* what);
    void perform(Step step, std::size_t target, const std::string& actor, bool inCallback);
    void timed(Step step, std::size_t target, const std::string& actor, bool inCallback, MarlekLink& link);
    // Also the links that a slot no longer holds but a step still does.
    void cancelEveryLink();
    void letGoOfEveryLink();
    void connectWhileDestroyed(std::size_t target);
    void runCallbackWaitStep(Step step, std::size_t target, const std::string& actor);
    void runLetGoStep(Step step, std::size_t target, const std::string& actor);

    std::uint64_t seed;
    std::mt19937_64 draw;
    std::vector<std::unique_ptr<Slot>> slots;
    std::mutex liveMutex;
    std::vector<std::weak_ptr<MarlekLink>> live;
    std::size_t threadCount;
    std::size_t stepsPerThread;
    SoakRoundOptions options;

    SoakTrace steps;
    std::mutex drawMutex;
    std::mt19937_64 callbackDraw;
    std::mutex findingsMutex;
    std::vector<std::string> found;
    std::atomic<bool> ending{false};
    std::atomic<int> callbacksRunning{0};
};
