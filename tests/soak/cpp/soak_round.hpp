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
    };

    // Without the step DESTROYED_WHILE_CONNECTING when told so: it ends the
    // process where a destroyed link's connect goes on.
    SoakRound(std::uint64_t seed, bool destroyWhileConnecting);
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

    std::uint64_t seed;
    std::mt19937_64 draw;
    std::vector<std::unique_ptr<Slot>> slots;
    std::mutex liveMutex;
    std::vector<std::weak_ptr<MarlekLink>> live;
    std::size_t threadCount;
    std::size_t stepsPerThread;
    bool destroyWhileConnecting;

    SoakTrace steps;
    std::mutex drawMutex;
    std::mt19937_64 callbackDraw;
    std::mutex findingsMutex;
    std::vector<std::string> found;
    std::atomic<bool> ending{false};
    std::atomic<int> callbacksRunning{0};
};
