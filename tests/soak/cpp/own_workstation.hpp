#pragma once

#include "fake_workstation/fake_workstation.hpp"
#include "marlek_link/marlek_link.hpp"

#include <atomic>
#include <memory>
#include <thread>

// A workstation of a soak step's own and its link; it pushes its plainest
// event every couple of milliseconds once asked to, until it is destroyed.
// One that hangs reads nothing once it has answered the upgrade.
class OwnWorkstation {
public:
    explicit OwnWorkstation(bool tls, bool hangs = false);
    ~OwnWorkstation();

    OwnWorkstation(const OwnWorkstation&) = delete;
    OwnWorkstation& operator=(const OwnWorkstation&) = delete;

    FakeWorkstation& fake() { return workstation; }
    bool usesTls() const { return tls; }

    // Not connected yet.
    std::unique_ptr<MarlekLink> link() const;
    // Null when connect failed: the step has nothing to check then.
    std::unique_ptr<MarlekLink> connectedLink() const;

    void startPushing();

private:
    bool tls;
    FakeWorkstation workstation;
    std::atomic<bool> pushing{true};
    std::thread pusher;
};
