// A chain of let-goes whose first one waits for a callback that waits for
// an answer only the first letting-go thread reads: the holder's event
// handler disconnects the asker, whose event handler, running meanwhile,
// asks the holder; the outer link's handler then disconnects the
// holder, and a plain thread clears the outer link's handler. A ring left
// standing holds the answer back until the question's time-out, or for good
// when the holder's disconnect stopped the time-outs before the question's
// was set.

#include "link_test_support.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Far below the bound: a question whose answer a let-go held back, but whose
// time-out still ran, ends with a time-out before the bound is reached.
constexpr auto kRequestTimeoutOfHolder = 20s;
// Generous: only a deadlock or a lost event takes this long.
constexpr auto kBound = 60s;

using fake_workstation::Inbox;
using Status = MarlekLinkConnectionStatusEnum;

// When the outer link's handler lets go of the holder: as the asker's
// question begins (its time-out may not be set yet), or once it has reached
// the holder's workstation.
enum class OuterLetsGo { AS_ASKED, ONCE_ARRIVED };

struct ChainCase {
    const char* name;
    OuterLetsGo when;
};

void PrintTo(const ChainCase& chain, std::ostream* out)
{
    *out << chain.name;
}

const ChainCase kChainCases[] = {
    {"AsTheQuestionBegins", OuterLetsGo::AS_ASKED},
    {"OnceTheQuestionArrived", OuterLetsGo::ONCE_ARRIVED},
};

bool waitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!flag && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return flag;
}

// The threads of a chain that never ends cannot be ended either, and the
// program's exit would wait for them: fail the whole program on the spot.
[[noreturn]] void failStuck(const std::string& what)
{
    ADD_FAILURE() << what;
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

void endsWithin(const std::function<bool()>& wait, const std::string& what)
{
    if (!wait()) {
        failStuck(what + " did not end within " + std::to_string(kBound.count()) + " s");
    }
}

class LetGoChain : public ::testing::TestWithParam<ChainCase> {};

} // namespace

TEST_P(LetGoChain, EveryCallEndsWithoutWaitingOutATimeOut)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation askerWorkstation;
    FakeWorkstation holderWorkstation;
    FakeWorkstation outerWorkstation;
    auto asker = std::make_unique<MarlekLink>("127.0.0.1", askerWorkstation.port());
    auto holder = std::make_unique<MarlekLink>("127.0.0.1", holderWorkstation.port());
    auto outer = std::make_unique<MarlekLink>("127.0.0.1", outerWorkstation.port());
    holder->setRequestTimeout(kRequestTimeoutOfHolder);
    ASSERT_EQ(asker->connect(), ErrorObject());
    ASSERT_EQ(holder->connect(), ErrorObject());
    ASSERT_EQ(outer->connect(), ErrorObject());

    std::atomic<bool> askerRunning{false};
    std::atomic<bool> holderLettingGo{false};
    std::atomic<bool> asking{false};
    std::atomic<bool> questionSeen{false};
    std::atomic<bool> outerLettingGo{false};
    // Set once the let-go of that link (or of the outer link's handler) has
    // returned: no callback of it may start afterwards.
    std::atomic<bool> askerLetGo{false};
    std::atomic<bool> holderLetGo{false};
    std::atomic<bool> outerHandlerLetGo{false};
    Inbox<std::string> lateCallbacks;
    Inbox<std::expected<WorkstationStatus, ErrorObject>> answers;
    Inbox<std::string> letGoes;
    std::once_flag asked;
    std::once_flag askerDisconnected;
    std::once_flag holderDisconnected;

    // After its let-go the asker's status callback hears the end of its
    // connection alone.
    asker->setConnectionStatusCallback([&](Status status) {
        if (askerLetGo && status != Status::DISCONNECTED) {
            lateCallbacks.push("status callback of the asker");
        }
    });
    asker->setEventHandler(messageHandler([&](const auto&) {
        if (askerLetGo) {
            lateCallbacks.push("event handler of the asker");
        }
        std::call_once(asked, [&] {
            askerRunning = true;
            if (waitFor(holderLettingGo)) {
                asking = true;
                answers.push(holder->getWorkstationStatus());
            }
        });
    }));
    holder->setEventHandler(messageHandler([&](const auto&) {
        if (holderLetGo) {
            lateCallbacks.push("event handler of the holder");
        }
        std::call_once(askerDisconnected, [&] {
            holderLettingGo = true;
            asker->disconnect();
            askerLetGo = true;
            letGoes.push("asker");
        });
    }));
    const auto outerHandler = messageHandler([&](const auto&) {
        if (outerHandlerLetGo) {
            lateCallbacks.push("event handler of the outer link");
        }
        std::call_once(holderDisconnected, [&] {
            if (GetParam().when == OuterLetsGo::AS_ASKED) {
                questionSeen = waitFor(asking);
            } else {
                // The question is on its way, and its answer comes at once.
                questionSeen = askedFor(holderWorkstation, "/status", kBound);
            }
            outerLettingGo = true;
            holder->disconnect();
            holderLetGo = true;
            letGoes.push("holder");
        });
    });
    outer->setEventHandler(outerHandler);

    askerWorkstation.sendText(kServerMessage);
    endsWithin([&] { return waitFor(askerRunning); }, "the start of the asker's event handler");
    holderWorkstation.sendText(kServerMessage);
    outerWorkstation.sendText(kServerMessage);
    // The plain thread comes last in the chain: it waits for the outer
    // link's handler, which is letting go of the holder.
    endsWithin([&] { return waitFor(outerLettingGo); }, "the outer link's wait before its let-go");
    auto cleared = std::async(std::launch::async, [&] {
        outer->clearEventHandler(outerHandler);
        outerHandlerLetGo = true;
    });
    // More events: none may reach a handler whose let-go has returned.
    holderWorkstation.sendText(kServerMessage);
    outerWorkstation.sendText(kServerMessage);

    endsWithin([&] { return cleared.wait_for(kBound) == std::future_status::ready; },
               "the plain thread's clearEventHandler on the outer link");
    endsWithin([&] { return answers.waitForCount(1, kBound); }, "the asker's question to the holder");
    endsWithin([&] { return letGoes.waitForCount(2, kBound); }, "the let-goes of the asker and the holder");

    const auto answer = answers.snapshot().front();
    // The holder's workstation answers at once; the question may end with
    // the holder's disconnect, but never by waiting out its time-out.
    if (!answer) {
        EXPECT_NE(codeOf(answer.error()), ErrorCodeEnum::OPERATION_TIMED_OUT) << formatted(answer.error());
    }
    EXPECT_TRUE(questionSeen);
    EXPECT_EQ(lateCallbacks.snapshot(), std::vector<std::string>{});
    EXPECT_TRUE(outer->getWorkstationStatus().has_value());
}


INSTANTIATE_TEST_SUITE_P(Link, LetGoChain, ::testing::ValuesIn(kChainCases),
                         [](const auto& info) { return std::string(info.param.name); });
