#pragma once

#include "marlek_json_common/json_common/logging/error_code.hpp"
#include "marlek_link_json/link_ll_session_status.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What the threads of a storm (support/calls_at_once.hpp) called on the
// link and what its callbacks did, in one order: a sequence number for the
// begin and the end of every call, and the counts of the callbacks begun
// and returned by then. The order, not clocks, decides what came first;
// each call's times are kept only for comparing it with the workstation's
// records, whose clock is the same steady clock.
class StormRecord {
public:
    using Clock = std::chrono::steady_clock;
    enum class Call { CONNECT, DISCONNECT, CANCEL, SHUT_DOWN, OTHER };

    struct Made {
        Call call = Call::OTHER;
        unsigned thread = 0;
        std::uint64_t begun = 0;
        std::uint64_t ended = 0; // 0 while under way
        Clock::time_point beganAt;
        Clock::time_point endedAt;
        ErrorCodeEnum result = ErrorCodeEnum::NONE;
        // At the begin.
        unsigned connectedBegun = 0;
        unsigned handlersBegun = 0;
        // At the end.
        unsigned disconnectedReturned = 0;
        unsigned handlersReturned = 0;
    };

    // The index of the call's entry.
    std::size_t begin(Call call, unsigned thread);
    void end(std::size_t index, ErrorCodeEnum result = ErrorCodeEnum::NONE);

    void statusBegins(MarlekLinkConnectionStatusEnum status);
    void statusReturns(MarlekLinkConnectionStatusEnum status);
    void handlerBegins();
    void handlerReturns();

    std::vector<Made> calls() const;
    // Of DISCONNECTED beside an event handler of the link.
    unsigned disconnectedBesideHandler() const;
    // The first status call that began while another ran, with the calls
    // under way then; empty when none did.
    std::string firstStatusBesideItself() const;

private:
    mutable std::mutex mutex;
    std::uint64_t sequence = 0;
    std::vector<Made> made;
    unsigned connectedBegun = 0;
    unsigned disconnectedReturned = 0;
    unsigned handlersBegun = 0;
    unsigned handlersReturned = 0;
    bool inDisconnected = false;
    unsigned besideHandler = 0;
    // Of the status calls running, the status and where it began.
    std::vector<std::pair<MarlekLinkConnectionStatusEnum, std::uint64_t>> statusRunning;
    std::string besideItself;
};

// The faults of a record whose calls have all returned, against the times
// at which the workstation read its upgrade requests that it answered with
// 101. Connects are held to the cancels and shut-downs that began at least
// margin after them: one that began just before may have reached the link
// only after it, and a connect that begins after a cancel is not ended by
// it.
std::vector<std::string> faultsOf(const std::vector<StormRecord::Made>& calls,
                                  const std::vector<StormRecord::Clock::time_point>& upgrades,
                                  std::chrono::milliseconds margin);
