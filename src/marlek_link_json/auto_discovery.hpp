#pragma once

#include "marlek_link_json/discovered_device.hpp"
#include "marlek_link_json/discovery_scope.hpp"
#include "marlek_link_json/fork_aware_mutex.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// Finds workstations on the local network: a probe is broadcast from every
// local IPv4 address (getLocalInterfaceAddresses), so that a workstation is
// found on whichever network card it sits, and answers are collected until
// the time-out has elapsed. Failures are never reported; a machine without
// a usable address simply finds nothing.
class AutoDiscovery {
public:
    // Any time-out is kept: one of 0 or below ends a discovery at once, one
    // beyond the steady clock's range never ends it.
    explicit AutoDiscovery(std::chrono::milliseconds timeout);
    // Probes within the given scope instead of the local network.
    AutoDiscovery(std::chrono::milliseconds timeout, DiscoveryScope scope);
    // Waits for a running asynchronous discovery to end (at most about the
    // time-out); in a child made by fork, not for one the parent started.
    // From the discovery's own callback, it returns at once: the callback's
    // thread ends by itself once the callback has returned.
    ~AutoDiscovery();

    AutoDiscovery(const AutoDiscovery&) = delete;
    AutoDiscovery& operator=(const AutoDiscovery&) = delete;

    // Blocks for about the time-out; where no probe can be sent (no usable
    // local address), it returns at once.
    std::vector<DiscoveredDevice> discover() const;
    // A stop request ends the discovery early, with the devices found so far.
    std::vector<DiscoveredDevice> discover(std::stop_token stop) const;
    std::vector<DiscoveredDevice> runDiscovery() const;

    // Runs a discovery on a thread of its own and hands the result to the
    // callback on that thread. A previous asynchronous discovery still
    // running is waited for after the new one has started, unless the parent
    // of a child made by fork started it (that thread stayed in the parent)
    // or this is called from its callback (that thread ends by itself).
    // Calls from several threads at once are safe (in a child made by fork,
    // on a scanner made there); the callback may start the next discovery
    // or destroy the scanner.
    void discoverAsync(std::function<void(std::vector<DiscoveredDevice>)> callback);

    // The IPv4 address of every network interface that is up and can
    // broadcast, loopback excepted: each address once, in the order in which
    // the system lists its interfaces. Empty where there is none, or where
    // the system cannot list them.
    static std::vector<std::string> getLocalInterfaceAddresses();

private:
    std::chrono::milliseconds discoveryTimeout;
    // Joins a worker taken out of this object, unless it cannot be waited
    // for: one that a child made by fork inherited is kept for good, the
    // calling thread itself (in its callback) is detached.
    static void letGoOf(std::jthread taken, std::uint64_t startedInGeneration);

    DiscoveryScope scope;
    ForkAwareMutex workerMutex; // never held while a worker is joined
    std::jthread worker;
    // Of the process that started the worker.
    std::uint64_t workerForkGeneration = 0;
};
