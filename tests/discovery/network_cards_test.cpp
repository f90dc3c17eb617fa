// Discovery on a machine with two network cards, of which at most one holds
// the default route, as in a lab where the workstation sits on a card of
// its own. The cards are made in a network namespace of the test's own, so
// nothing leaves the test and nothing of the machine's is touched.

#include "marlek_link_json/auto_discovery.hpp"

#include "discovery/discovered_devices.hpp"
#include "fake_workstation/udp_responder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using fake_workstation::UdpResponder;

namespace {

// Every answer must arrive within the listening time, on a loaded machine
// too.
constexpr std::chrono::milliseconds answerTime = 5s;
constexpr std::chrono::milliseconds slack = 5s;

struct Command {
    int exitStatus = 0; // -1: not started
    std::string output;
};

// Runs `ip` with the arguments, in the calling thread's network namespace,
// and collects what it writes.
Command runIp(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ip");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::array<int, 2> pipeEnds{};
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return {-1, std::string("no pipe: ") + std::strerror(errno)};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawnError = posix_spawnp(&child, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawnError != 0) {
        close(pipeEnds[0]);
        return {-1, std::string("cannot run ip: ") + std::strerror(spawnError)};
    }
    Command result;
    std::array<char, 512> chunk{};
    for (;;) {
        const auto got = read(pipeEnds[0], chunk.data(), chunk.size());
        if (got > 0) {
            result.output.append(chunk.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

struct CardsCase {
    const char* name;
    bool defaultRoute; // through the first card
};

void PrintTo(const CardsCase& c, std::ostream* os) { *os << c.name; }

struct Outcome {
    std::string skipReason;
    std::vector<std::string> localAddresses;
    std::vector<DiscoveredDevice> devices;
    std::vector<fake_workstation::UdpProbe> probes;
};

// Two cards, each a veth pair's end with an address and a /24 network of
// its own; the pairs' other ends stay without an address.
std::optional<std::string> makeTwoCards(bool defaultRoute)
{
    std::vector<std::vector<std::string>> steps{
        {"link", "set", "lo", "up"},
        {"link", "add", "card0", "type", "veth", "peer", "name", "wire0"},
        {"link", "add", "card1", "type", "veth", "peer", "name", "wire1"},
        {"address", "add", "10.255.0.1/24", "broadcast", "+", "dev", "card0"},
        {"address", "add", "10.255.1.2/24", "broadcast", "+", "dev", "card1"},
    };
    for (const auto* link : {"card0", "wire0", "card1", "wire1"}) {
        steps.push_back({"link", "set", link, "up"});
    }
    if (defaultRoute) {
        steps.push_back({"route", "add", "default", "via", "10.255.0.254", "dev", "card0"});
    }
    for (const auto& step : steps) {
        const auto done = runIp(step);
        if (done.exitStatus != 0) {
            std::string command = "ip";
            for (const auto& word : step) {
                command += " " + word;
            }
            return command + " failed (" + std::to_string(done.exitStatus) + "): " + done.output;
        }
    }
    return std::nullopt;
}

// On a thread of its own, which alone moves into a new network namespace:
// the namespace, its cards and every socket in it go when the thread has
// ended, whatever the test's outcome, and tests running at once each have
// their own.
Outcome discoverOnTwoCards(bool defaultRoute)
{
    Outcome outcome;
    if (unshare(CLONE_NEWNET) != 0) {
        outcome.skipReason = std::string("cannot make a network namespace here: ") + std::strerror(errno);
        return outcome;
    }
    if (const auto failed = makeTwoCards(defaultRoute)) {
        outcome.skipReason = "cannot make network cards in a namespace here: " + *failed;
        return outcome;
    }
    outcome.localAddresses = AutoDiscovery::getLocalInterfaceAddresses();

    // The workstation, on this machine in place of a third: it hears the
    // broadcast from each card and answers each card's address.
    const UdpResponder workstation(
        {.listenAddress = "0.0.0.0", .port = DiscoveryScope::workstationDiscoveryPort, .answers = {{0xA2, 0x07}}});
    const AutoDiscovery discovery(answerTime);
    outcome.devices = discovery.discover();
    workstation.waitForProbes(2, slack);
    outcome.probes = workstation.probes();
    return outcome;
}

class DiscoveryOnTwoCards : public testing::TestWithParam<CardsCase> {};

} // namespace

TEST_P(DiscoveryOnTwoCards, ProbesFromEveryCard)
{
    auto run = std::async(std::launch::async, discoverOnTwoCards, GetParam().defaultRoute);
    auto outcome = run.get();
    if (!outcome.skipReason.empty()) {
        GTEST_SKIP() << outcome.skipReason;
    }

    EXPECT_EQ(outcome.localAddresses, (std::vector<std::string>{"10.255.0.1", "10.255.1.2"}));

    // One probe from each card: each from a socket bound to its address.
    std::vector<std::string> senders;
    for (const auto& probe : outcome.probes) {
        EXPECT_EQ(probe.bytes, (fake_workstation::Datagram{0xCA, 0xFF, 0xEE}));
        senders.push_back(probe.senderAddress);
    }
    std::ranges::sort(senders);
    EXPECT_EQ(senders, (std::vector<std::string>{"10.255.0.1", "10.255.1.2"}));

    // The workstation is reached on each card, each time under that card's
    // address.
    EXPECT_EQ(sorted(outcome.devices),
              (std::vector<DiscoveredDevice>{{"10.255.0.1", "1954", false}, {"10.255.1.2", "1954", false}}));
}

INSTANTIATE_TEST_SUITE_P(AutoDiscovery, DiscoveryOnTwoCards,
                         testing::Values(CardsCase{"DefaultRouteOnOneCard", true},
                                         CardsCase{"NoDefaultRoute", false}),
                         [](const testing::TestParamInfo<CardsCase>& info) { return info.param.name; });
