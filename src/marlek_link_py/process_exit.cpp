#include "marlek_link_py/process_exit.hpp"

#include <Python.h>

#include <signal.h>
#include <unistd.h>

namespace {

// Never destroyed: calls registered with it may still be waiting while the
// interpreter ends. Registrations and the stop itself happen under the
// interpreter lock, so a child made by fork finds it unlocked.
std::stop_source& exitStop()
{
    static auto* const source = new std::stop_source;
    return *source;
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
    exitStop().request_stop();
}

bool begun()
{
    return exitStop().stop_requested();
}

std::stop_token stopToken()
{
    return exitStop().get_token();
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
