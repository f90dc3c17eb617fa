// Compiled into _marlek_link only in the build the tests use
// (MARLEK_PY_TEST_HOOKS, which scripts/build.sh sets), never in an install
// of the package: what the module's tests need of the module's own state to
// meet the moment they aim at, or to count the module's own threads.

#include "marlek_link_py/call_thread_pool.hpp"
#include "marlek_link_py/interpreter_entry.hpp"
#include "marlek_process/teardown_wait_watch.hpp"
#include "marlek_process/teardown_waits.hpp"

#include <pybind11/pybind11.h>

#include <chrono>

namespace py = pybind11;

void init_test_hooks(py::module_& m)
{
    m.def("_interpreter_entry_closed", &interpreterEntryClosed);
    m.def("_call_threads_started", &CallThreadPool::threadsStarted,
          "\n    How many threads the main thread's blocking calls have started so far\n");
    m.def(
        "_await_answer_awaited",
        [](double seconds) {
            return TeardownWaitWatch::until([] { return TeardownWaits::answerAwaited(); },
                                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds)));
        },
        py::call_guard<py::gil_scoped_release>(),
        "\n    Whether, within the seconds given, a thread in a callback waits for an answer that a link's threads"
        " read\n");
}
