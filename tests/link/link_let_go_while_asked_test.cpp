// A callback of link A lets go of link B while B's callback waits for an
// answer on A, which only A's thread can read: the let-go must not keep A's
// thread from reading it, whichever of the two waits begins first.

#include "let_go_support.hpp"
#include "link_test_support.hpp"
#include "support/event_flag.hpp"
#include "support/server_message.hpp"

#include "fake_workstation/inbox.hpp"
#include "marlek_link_json/events/marleklinkeventhandler.hpp"

#include <algorithm>
#include <atomic>
#include <expected>
#include <memory>

namespace {

// A's request time-out: a let-go that waits for B's callback would hold the
// answer back this long, and B's request would end with a time-out.
constexpr auto kRequestTimeoutOfA = 60s;
// Generous: only a deadlock or a lost event takes this long.
constexpr auto kBound = 20s;

using fake_workstation::Inbox;

enum class First { ASKING, LETTING_GO };

struct AskedCase {
    const char* name;
    LetGo how;
    First first;
};

void PrintTo(const AskedCase& asked, std::ostream* out)
{
    *out << asked.name;
}

const AskedCase kAskedCases[] = {
    {"DisconnectAfterTheQuestion", LetGo::DISCONNECT, First::ASKING},
    {"DestroyAfterTheQuestion", LetGo::DESTROY, First::ASKING},
    {"DisconnectBeforeTheQuestion", LetGo::DISCONNECT, First::LETTING_GO},
    {"DestroyBeforeTheQuestion", LetGo::DESTROY, First::LETTING_GO},
};

class LetGoWhileItsCallbackAsks : public ::testing::TestWithParam<AskedCase> {};

} // namespace

TEST_P(LetGoWhileItsCallbackAsks, TheAnswerArrivesAndTheLetGoEnds)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstationA;
    FakeWorkstation workstationB;
    // Before the links, which may call back until they are gone.
    EventFlag aEntered;
    EventFlag bEntered;
    EventFlag lettingGo;
    std::atomic<bool> questionSeen{true};
    Inbox<std::expected<WorkstationStatus, ErrorObject>> answers;
    Inbox<bool> letGoDone;
    auto a = std::make_unique<MarlekLink>("127.0.0.1", workstationA.port());
    auto b = std::make_unique<MarlekLink>("127.0.0.1", workstationB.port());
    a->setRequestTimeout(kRequestTimeoutOfA);
    ASSERT_EQ(a->connect(), ErrorObject());
    ASSERT_EQ(b->connect(), ErrorObject());
    MarlekLink* const linkA = a.get();
    b->setEventHandler(messageHandler([&](const auto&) {
        bEntered.set();
        // Asked before A's callback holds A's thread, the question would be
        // answered at once and meet no let-go.
        static_cast<void>((GetParam().first == First::LETTING_GO ? lettingGo : aEntered).waitFor(kBound));
        answers.push(linkA->getWorkstationStatus());
    }));
    a->setEventHandler(messageHandler([&](const auto&) {
        aEntered.set();
        static_cast<void>(bEntered.waitFor(kBound));
        if (GetParam().first == First::ASKING) {
            // B's callback waits for the answer, which only this thread
            // reads (the question cannot even leave before this callback
            // returns).
            questionSeen = test_seams::WaitForGraphWatch::until([] { return test_seams::answerAwaited(); }, kBound);
        }
        lettingGo.set();
        letGo(b, GetParam().how);
        letGoDone.push(true);
    }));

    workstationB.sendText(kServerMessage);
    workstationA.sendText(kServerMessage);
    ASSERT_TRUE(answers.waitForCount(1, kBound)) << "B's callback waits for an answer that A's thread holds back";
    const auto answer = answers.snapshot().front();
    EXPECT_EQ(answer ? ErrorObject() : answer.error(), ErrorObject());
    ASSERT_TRUE(letGoDone.waitForCount(1, kBound));
    EXPECT_TRUE(questionSeen) << "B's callback never waited for its answer";
    EXPECT_TRUE(linkA->getWorkstationStatus().has_value());
}

INSTANTIATE_TEST_SUITE_P(Link, LetGoWhileItsCallbackAsks, ::testing::ValuesIn(kAskedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Callbacks of A and B ask each other at once: each answer can only be read
// by the thread that runs the other callback. The second question is
// refused at once, so that its callback returns and its thread reads the
// first one's answer; neither waits for the time-out.
TEST(CallbacksAskingEachOther, OneIsRefusedAtOnceAndTheOtherAnswered)
{
    ShortHeartbeat heartbeat;
    FakeWorkstation workstationA;
    FakeWorkstation workstationB;
    // Before the links, which may call back until they are gone.
    EventFlag aEntered;
    EventFlag bEntered;
    Inbox<std::expected<WorkstationStatus, ErrorObject>> answers;
    MarlekLink a("127.0.0.1", workstationA.port());
    MarlekLink b("127.0.0.1", workstationB.port());
    a.setRequestTimeout(kRequestTimeoutOfA);
    b.setRequestTimeout(kRequestTimeoutOfA);
    ASSERT_EQ(a.connect(), ErrorObject());
    ASSERT_EQ(b.connect(), ErrorObject());
    a.setEventHandler(messageHandler([&](const auto&) {
        aEntered.set();
        static_cast<void>(bEntered.waitFor(kBound));
        answers.push(b.getWorkstationStatus());
    }));
    b.setEventHandler(messageHandler([&](const auto&) {
        bEntered.set();
        static_cast<void>(aEntered.waitFor(kBound));
        answers.push(a.getWorkstationStatus());
    }));

    workstationA.sendText(kServerMessage);
    workstationB.sendText(kServerMessage);
    ASSERT_TRUE(answers.waitForCount(2, kBound)) << "the two callbacks wait for each other's answers";
    const auto both = answers.snapshot();
    const auto answered = std::ranges::count_if(both, [](const auto& answer) { return answer.has_value(); });
    EXPECT_EQ(answered, 1);
    for (const auto& answer : both) {
        if (!answer) {
            EXPECT_EQ(answer.error().getErrorCodeEnum(), ErrorCodeEnum::UNEXPECTED_EXCEPTION);
        }
    }
}
