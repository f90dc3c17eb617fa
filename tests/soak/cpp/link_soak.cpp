// The C++ soak: drawn rounds of connect, disconnect, destroy, registrations,
// cancels, requests and jobs from several threads and from the links' own
// and other links' callbacks, over TCP and TLS, against in-process fake
// workstations. A round that does not end within the bound is a hang: its
// seed, its steps and what still runs are printed, then the process aborts
// (for a core and the sanitizer's report). Crashes and sanitizer reports end
// it on their own. Other faults (a request that stalled although its
// workstation answered at once) are printed with the round's replay line;
// the exit code is then 1.
//   link_soak [--seconds N] [--seed S] [--round R] [--hang-bound SECONDS]
//             [--without destroy-while-connecting] [--shape NAME]...
// --round runs only that round of the seed: the replay of a finding.
// --without leaves out the step whose fault ends the process at once.
// --shape also draws the steps of a shape (all: of every one), named as the
// Python soak's: registration-during-stream (registrations while slow
// callbacks queue), let-go-silences (a disconnect or destruction then),
// job-with-hanging-handler (a cancel of a job whose handler does not
// return), hung-workstation (a let-go of a shut-down link whose
// workstation hangs, as the Python module's exit makes), status-at-let-go
// (the status callback hears DISCONNECTED once before disconnect() or the
// destructor returns, and nothing after), interrupted-disconnect (a stop
// request ends a disconnect whose workstation never answers the close frame),
// job-after-hanging-handler (a stop request or a cancel ends a job's call
// while an earlier job's handler runs), closings-before-exit (a child
// process that lets go of a plain link, then a TLS link, in their own
// callbacks and exits at once), let-go-after-interrupted-connect (a let-go
// waits for the status callback of the session that an interrupted
// connect replaced), requests-at-connected (a request made as the
// status callback reports CONNECTED goes out), calls-at-once (threads
// that connect and disconnect one link at once while others disconnect,
// cancel or ask it keep the status callback's promises) and
// exit-inside-callback (a child process whose link's status callback or
// event handler exits while the link's close, begun in its own callback,
// runs on a thread of its own: the exit ends at once, with the callback's
// code).
// link_soak --exit-child ... and --exit-inside-callback-child ... are those
// children (exit_child.hpp).

#include "exit_child.hpp"
#include "replay_on_death.hpp"
#include "soak_round.hpp"

#include "support/short_heartbeat.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

struct Options {
    double seconds = 60;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> round;
    std::chrono::seconds hangBound{180};
    SoakRoundOptions steps;
    // The options that chose the steps, for the replay line.
    std::string stepOptions;
};

const std::array<std::pair<std::string_view, bool SoakRoundOptions::*>, 12> kShapes{{
    {"registration-during-stream", &SoakRoundOptions::registrationDuringStream},
    {"let-go-silences", &SoakRoundOptions::letGoSilences},
    {"job-with-hanging-handler", &SoakRoundOptions::jobWithHangingHandler},
    {"hung-workstation", &SoakRoundOptions::hungWorkstation},
    {"status-at-let-go", &SoakRoundOptions::statusAtLetGo},
    {"interrupted-disconnect", &SoakRoundOptions::interruptedDisconnect},
    {"job-after-hanging-handler", &SoakRoundOptions::jobAfterHangingHandler},
    {"closings-before-exit", &SoakRoundOptions::closingsBeforeExit},
    {"let-go-after-interrupted-connect", &SoakRoundOptions::letGoAfterInterruptedConnect},
    {"requests-at-connected", &SoakRoundOptions::requestsAtConnected},
    {"calls-at-once", &SoakRoundOptions::callsAtOnce},
    {"exit-inside-callback", &SoakRoundOptions::exitInsideCallback},
}};

Options parse(int argc, char** argv)
{
    Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view name = argv[index];
        const std::string value = argv[index + 1];
        if (name == "--seconds") {
            options.seconds = std::stod(value);
        } else if (name == "--seed") {
            options.seed = std::stoull(value);
        } else if (name == "--round") {
            options.round = std::stoull(value);
        } else if (name == "--without" && value == "destroy-while-connecting") {
            options.steps.destroyWhileConnecting = false;
            options.stepOptions += " --without destroy-while-connecting";
        } else if (name == "--shape" && (value == "all" || std::ranges::any_of(kShapes, [&](const auto& shape) {
                                              return shape.first == value;
                                          }))) {
            for (const auto& [shape, drawn] : kShapes) {
                options.steps.*drawn |= value == "all" || shape == value;
            }
            options.stepOptions += " --shape " + value;
        } else if (name == "--hang-bound") {
            options.hangBound = std::chrono::seconds(std::stoll(value));
        } else {
            std::cerr << "unknown option " << name << " " << value << "\n";
            std::exit(2);
        }
    }
    if (argc % 2 == 0) {
        std::cerr << "usage: link_soak [--seconds N] [--seed S] [--round R] [--hang-bound SECONDS]"
                     " [--without destroy-while-connecting] [--shape NAME]...\n";
        std::exit(2);
    }
    return options;
}

std::uint64_t roundSeed(std::uint64_t seed, std::uint64_t round)
{
    return seed * 1'000'003 + round;
}

std::string replayLine(const Options& options, std::uint64_t round)
{
    return "link_soak --seed " + std::to_string(options.seed) + " --round " + std::to_string(round) +
           options.stepOptions;
}

// Watches the round that runs: past the bound it prints the round and
// aborts the process.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound) : bound(bound), thread([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    void watchRound(const SoakRound* round, std::string replay)
    {
        {
            std::lock_guard lock(mutex);
            current = round;
            currentReplay = std::move(replay);
            since = std::chrono::steady_clock::now();
        }
        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (current == nullptr) {
                changed.wait(lock);
                continue;
            }
            const SoakRound* watched = current;
            if (changed.wait_until(lock, since + bound) == std::cv_status::timeout && current == watched) {
                std::cerr << "link_soak: HANG: the round did not end within " << bound.count()
                          << " s; replay with " << currentReplay << "\n"
                          << watched->description() << "\n"
                          << watched->trace().dump() << std::flush;
                std::abort();
            }
        }
    }

    std::chrono::seconds bound;
    std::mutex mutex;
    std::condition_variable changed;
    const SoakRound* current = nullptr;
    std::string currentReplay;
    std::chrono::steady_clock::time_point since;
    bool stopping = false;
    std::thread thread;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == exit_child::kOption) {
        return exit_child::run(argc, argv);
    }
    if (argc > 1 && std::string_view(argv[1]) == exit_child::kInsideOption) {
        return exit_child::runInside(argc, argv);
    }
    const Options options = parse(argc, argv);
    installReplayOnDeath();
    // A dropped connection is seen at once, so that a round's let-go is quick.
    ShortHeartbeat heartbeat;
    Watchdog watchdog(options.hangBound);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    std::uint64_t rounds = 0;
    std::uint64_t failed = 0;
    for (std::uint64_t round = options.round.value_or(0);; ++round) {
        const std::string replay = replayLine(options, round);
        setReplayLine(replay);
        std::vector<std::string> findings;
        {
            SoakRound soakRound(roundSeed(options.seed, round), options.steps);
            watchdog.watchRound(&soakRound, replay);
            findings = soakRound.run();
            watchdog.watchRound(nullptr, {});
        }
        ++rounds;
        if (!findings.empty()) {
            ++failed;
            std::cout << "link_soak: round " << round << ": replay with " << replay << "\n";
            for (const auto& finding : findings) {
                std::cout << "  " << finding << "\n";
            }
            std::cout << std::flush;
        }
        if (options.round || std::chrono::steady_clock::now() > deadline) {
            break;
        }
    }
    setReplayLine({});
    std::cout << "link_soak: " << rounds << " rounds of seed " << options.seed << ", " << failed << " with findings\n";
    return failed == 0 ? 0 : 1;
}
