// The loopback server as a process of its own, for the benchmarks written in
// Python: prints its port, then serves until its standard input ends.

#include "loopback_server.hpp"

#include <cstdio>

int main()
{
    bench::LoopbackServer server;
    server.start();
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}
