// The fake workstation keeps the frames of its latest connection only: a
// long run of connections to one fake (a soak, a day of scripts) kept every
// frame it was ever sent, tens of megabytes for each large upload, until the
// machine ran out of memory.

#include "fake_workstation/fake_workstation.hpp"
#include "marlek_link/marlek_link.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous: each wait is for an event that comes at once.
constexpr auto kBound = 20s;

std::size_t framesHeld(const std::vector<FakeConnectionRecord>& records)
{
    std::size_t frames = 0;
    for (const auto& record : records) {
        frames += record.messages.size() + record.pings.size();
    }
    return frames;
}

bool asksForStatus(const FakeConnectionRecord& record)
{
    for (const auto& message : record.messages) {
        if (message.bytes.find(R"("do":"/status")") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A link connected to the workstation that has sent it a request, which
// the workstation has recorded (it answers before it records).
std::unique_ptr<MarlekLink> talkingLink(FakeWorkstation& workstation)
{
    auto link = std::make_unique<MarlekLink>("127.0.0.1", workstation.port());
    EXPECT_EQ(link->connect(), ErrorObject());
    EXPECT_TRUE(link->getWorkstationStatus().has_value());
    EXPECT_TRUE(workstation.waitUntil(
        [](const auto& records) { return !records.empty() && asksForStatus(records.back()); }, kBound));
    return link;
}

bool endedWithin(FakeWorkstation& workstation, std::size_t connection)
{
    return workstation.waitUntil(
        [connection](const auto& records) { return records.size() > connection && records[connection].ended; },
        kBound);
}

} // namespace

// The first connection ends before the second one comes: its frames go as
// the second is recorded.
TEST(FakeWorkstationFrames, AnEndedConnectionsFramesGoWhenTheNextComes)
{
    FakeWorkstation workstation;
    talkingLink(workstation)->disconnect();
    ASSERT_TRUE(endedWithin(workstation, 0));
    EXPECT_TRUE(asksForStatus(workstation.connections().at(0)));

    const auto second = talkingLink(workstation);
    const auto records = workstation.connections();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].messages.size(), 0u);
    EXPECT_EQ(records[0].pings.size(), 0u);
    EXPECT_TRUE(asksForStatus(records[1]));
    EXPECT_EQ(framesHeld(records), records[1].messages.size() + records[1].pings.size());
}

// An earlier connection still open keeps its frames while it is open, and
// lets go of them once it ends; the latest one keeps its own after its end.
TEST(FakeWorkstationFrames, AnEarlierConnectionsFramesGoWhenItEnds)
{
    FakeWorkstation workstation;
    const auto first = talkingLink(workstation);
    const auto second = talkingLink(workstation);
    EXPECT_TRUE(asksForStatus(workstation.connections().at(0)));

    first->disconnect();
    ASSERT_TRUE(endedWithin(workstation, 0));
    auto records = workstation.connections();
    EXPECT_EQ(records[0].messages.size(), 0u);
    EXPECT_TRUE(asksForStatus(records[1]));

    second->disconnect();
    ASSERT_TRUE(endedWithin(workstation, 1));
    records = workstation.connections();
    EXPECT_TRUE(asksForStatus(records[1]));
    EXPECT_EQ(framesHeld(records), records[1].messages.size() + records[1].pings.size());
}

// The server program's router counts the requests of every connection
// without keeping them, the text of each large upload among them.
TEST(FakeWorkstationFrames, ARouterThatOnlyCountsKeepsNoRequest)
{
    FakeWorkstation workstation;
    workstation.router().countRequestsOnly();
    talkingLink(workstation)->disconnect();
    talkingLink(workstation)->disconnect();
    EXPECT_EQ(workstation.router().requestCount("/status"), 2u);
    EXPECT_TRUE(workstation.router().requests("/status").empty());
}
