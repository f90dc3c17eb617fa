// add and factorial: two plain functions that show the binding works; and,
// private, what the module's tests need to meet the moment they aim at or
// count of the module's own threads.

#include "marlek_link_py/call_thread_pool.hpp"
#include "marlek_link_py/init_wrap.hpp"
#include "marlek_link_py/interpreter_entry.hpp"

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace py = pybind11;

namespace {

std::int32_t add(std::int32_t a, std::int32_t b)
{
    // Two's-complement wrap at the ends of the range, without signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

double factorial(double x)
{
    if (!(x >= 2.0)) {
        return 1.0;
    }
    // 171! overflows a double; above it (and for +inf, where the factor would
    // never pass x) the loop would only run long or forever under the
    // interpreter lock.
    if (x >= 171.0) {
        return std::numeric_limits<double>::infinity();
    }
    double product = 1.0;
    for (int repetition = 0; repetition < 100000; ++repetition) {
        product = 1.0;
        for (double factor = 2.0; factor <= x; factor += 1.0) {
            product *= factor;
        }
    }
    return product;
}

// Keeps the interpreter lock, never letting it go, until a thread of the
// library waits for it, for at most timeoutSeconds; whether one came.
bool holdInterpreterLockUntilAThreadWaits(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (threadsWaitingForInterpreterLock() == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

void init_test_functions(py::module_& m)
{
    m.def("add", &add, "\n    add function to test the binding of c++ and python\n");
    m.def("factorial", &factorial, "\n    factorial function to test the binding of c++ and python\n");
    m.def("_hold_interpreter_lock_until_a_thread_waits", &holdInterpreterLockUntilAThreadWaits);
    m.def("_interpreter_entry_closed", &interpreterEntryClosed);
    m.def("_call_threads_started", &CallThreadPool::threadsStarted,
          "\n    How many threads the main thread's blocking calls have started so far (for the tests)\n");
}
