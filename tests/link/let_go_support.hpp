#pragma once

// What the let-go tests share: the two ways of letting go of a link, as the
// cases of a parameterised test, the moment a let-go has begun to wait for
// the link's teardown, and a disconnect whose wait is ended there.

#include "marlek_link/marlek_link.hpp"
#include "marlek_process/interruptible_waits.hpp"
#include "marlek_test_seams/wait_for_graph_watch.hpp"
#include "marlek_test_seams/wait_for_graph_seams.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

enum class LetGo { DISCONNECT, DESTROY };

struct LetGoCase {
    const char* name;
    LetGo how;
};

inline void PrintTo(const LetGoCase& letGoCase, std::ostream* out)
{
    *out << letGoCase.name;
}

inline const std::vector<LetGoCase> kLetGoCases{{"Disconnect", LetGo::DISCONNECT}, {"Destroy", LetGo::DESTROY}};

inline std::string letGoCaseName(const ::testing::TestParamInfo<LetGoCase>& info)
{
    return info.param.name;
}

inline void letGo(std::unique_ptr<MarlekLink>& link, LetGo how)
{
    if (how == LetGo::DISCONNECT) {
        link->disconnect();
    } else {
        link.reset();
    }
}

// For a callback of the link that must go on running until the let-go
// waits for it: true once a thread waits for a session's teardown, or once
// returned is requested (by a let-go that has returned without waiting);
// false when neither came within bound.
inline bool letGoWaitsOrReturned(std::stop_token returned, std::chrono::steady_clock::duration bound)
{
    const bool waits = test_seams::WaitForGraphWatch::until([] { return test_seams::closeAwaited(); }, bound, returned);
    return waits || returned.stop_requested();
}

// A disconnect whose wait an interrupt ends as soon as it waits: its close
// goes on on a thread of its own, for a workstation that never answers as
// long as the closing-handshake limit.
inline void disconnectInterruptedOnceItWaits(MarlekLink& link, std::chrono::steady_clock::duration bound)
{
    std::stop_source interrupt;
    const std::jthread interrupter([&interrupt, bound](std::stop_token returned) {
        static_cast<void>(letGoWaitsOrReturned(returned, bound));
        interrupt.request_stop();
    });
    const InterruptibleWaits waits(interrupt.get_token());
    link.disconnect();
}
