// Children made by fork while the parent's threads resolve names and
// connect all the time: the child's own names and connections must work,
// and the parent must go on unharmed.

#include "fork_child.hpp"

#include "support/closed_port.hpp"

#include "fake_workstation/fake_workstation.hpp"
#include "fake_workstation/http_id_server.hpp"
#include "marlek_link_json/http_fetcher.hpp"
#include "marlek_link_json/link_ll_session_factory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A host name goes to the system resolver, an address does not.
const std::vector<std::string> kHosts{"localhost", "127.0.0.1"};

// A fetch from the parent's "/id" server and a connection to its workstation.
int checkOwnNamesAndConnections(const std::string& idPort, const std::string& linkPort)
{
    int check = 20;
    for (const auto& host : kHosts) {
        ++check;
        if (!HttpFetcher::getJson("/id", host, idPort, 20s)) {
            return check;
        }
        ++check;
        const auto factory = makeLinkLlSessionFactory(host, linkPort, 0, "", "");
        AbstractLinkLlSession* session = factory->createSession();
        const bool connected = session->connect() == MarlekLinkServiceStatusEnum::OK;
        session->disconnect();
        factory->deleteSession(session);
        if (!connected) {
            return check;
        }
    }
    return 0;
}

} // namespace

TEST(NameResolutionAcrossFork, ChildrenResolveAndConnectWhileTheParentsThreadsDoSoToo)
{
    if (kForkNeedsAQuietParent) {
        GTEST_SKIP() << "the parent's threads allocate at every fork";
    }
    constexpr int kChildren = 1000;
    fake_workstation::HttpIdServer idServer;
    FakeWorkstation workstation;
    const std::string idPort = std::to_string(idServer.port());
    const std::string refused = closedPort();

    std::atomic<bool> forking{true};
    std::vector<std::thread> busy;
    for (int i = 0; i < 4; ++i) {
        busy.emplace_back([&, host = kHosts[i % kHosts.size()]] {
            while (forking) {
                static_cast<void>(HttpFetcher::getJson("/id", host, refused, 5s));
            }
        });
    }
    std::vector<int> failed;
    for (int child = 0; child < kChildren && failed.size() < 5; ++child) {
        const int code = exitCodeOfChild([&] { return checkOwnNamesAndConnections(idPort, workstation.port()); });
        if (code != 0) {
            failed.push_back(code);
        }
    }
    forking = false;
    for (auto& thread : busy) {
        thread.join();
    }
    EXPECT_TRUE(failed.empty()) << "first exit codes of failed children (" << kKilledByAlarm
                                << " is a hang): " << ::testing::PrintToString(failed);
}
