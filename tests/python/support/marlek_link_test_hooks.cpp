// Compiled into _marlek_link only in the build the tests use
// (MARLEK_PY_TEST_HOOKS, which scripts/build.sh sets), never in an install
// of the package: what the module's tests need of the module's own state to
// meet the moment they aim at, or to count the module's own threads.

#include "marlek_link_py/call_thread_pool.hpp"
#include "marlek_link_py/interpreter_entry.hpp"
#include "marlek_test_seams/wait_for_graph_watch.hpp"
#include "marlek_test_seams/wait_for_graph_seams.hpp"
#include "marlek_test_seams/link_ll_session_timing_override.hpp"

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>

namespace py = pybind11;

void init_test_hooks(py::module_& m)
{
    m.def("_interpreter_entry_closed", &interpreterEntryClosed);
    m.def("_call_threads_started", &CallThreadPool::threadsStarted,
          "\n    How many threads the main thread's blocking calls have started so far\n");
    m.def(
        "_await_answer_awaited",
        [](double seconds) {
            return test_seams::WaitForGraphWatch::until([] { return test_seams::answerAwaited(); },
                                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds)));
        },
        py::call_guard<py::gil_scoped_release>(),
        "\n    Whether, within the seconds given, a thread in a callback waits for an answer that a link's threads"
        " read\n");
    m.def(
        "_await_close_awaited",
        [](double seconds, unsigned threads) {
            return test_seams::WaitForGraphWatch::until([threads] { return test_seams::closesAwaited() >= threads; },
                                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds)));
        },
        py::arg("seconds"), py::arg("threads") = 1, py::call_guard<py::gil_scoped_release>(),
        "\n    Whether, within the seconds given, that many threads wait for a session's close (let-gos for a"
        " running callback)\n");
    m.def(
        "_set_closing_handshake_limit",
        [](std::int64_t milliseconds) {
            LinkLlSessionTiming timing = LinkLlSessionTiming::current();
            timing.websocketHandshakeTimeout = std::chrono::milliseconds(milliseconds);
            test_seams::overrideLinkLlSessionTiming(timing);
        },
        "\n    The closing handshake's limit (30 s) for links connected from now on\n");
}
