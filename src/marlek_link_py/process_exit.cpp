#include "marlek_link_py/process_exit.hpp"

#include "marlek_process/process_life.hpp"

#include <Python.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

// Calls registered with it may still be waiting while the interpreter
// ends. A child made by fork stops one of its own: the parent's holds the
// stop callbacks of the parent's calls in flight, whose threads are gone.
constinit ProcessWide<std::stop_source> exitStop;
// Inherited by a child made by fork: a child of an exiting parent is
// exiting too.
std::atomic<bool> exitBegun{false};

std::stop_source& exitStopOfThisProcess()
{
    std::stop_source& source = exitStop.get();
    if (exitBegun.load() && !source.stop_requested()) {
        source.request_stop();
    }
    return source;
}

void flush(const char* stream)
{
    PyObject* const file = PySys_GetObject(stream);
    if (file == nullptr || file == Py_None) {
        return;
    }
    PyObject* const result = PyObject_CallMethod(file, "flush", nullptr);
    if (result == nullptr) {
        PyErr_Clear();
    }
    Py_XDECREF(result);
}

} // namespace

namespace process_exit {

void begin()
{
    exitBegun.store(true);
    exitStopOfThisProcess();
}

bool begun()
{
    return exitBegun.load();
}

std::stop_token stopToken()
{
    return exitStopOfThisProcess().get_token();
}

void endInterrupted()
{
    const bool keyboardInterrupt = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) != 0;
    PyErr_WriteUnraisable(nullptr);
    flush("stdout");
    flush("stderr");
    if (keyboardInterrupt) {
        // So that the parent sees the process ended by Ctrl-C.
        signal(SIGINT, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
        raise(SIGINT);
    }
    _exit(1);
}

} // namespace process_exit
