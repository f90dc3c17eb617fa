// MarlekLink: construction, connecting and disconnecting, the settings of
// the connection and its status.

#include "marlek_link_py/blocking_call.hpp"
#include "marlek_link_py/callback_wait_call.hpp"
#include "marlek_link_py/connection_text.hpp"
#include "marlek_link_py/docstring.hpp"
#include "marlek_link_py/duration_arg.hpp"
#include "marlek_link_py/link_python_side.hpp"
#include "marlek_link_py/link_wrap.hpp"

#include "marlek_link/marlek_link.hpp"

#include <pybind11/native_enum.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <mutex>
#include <cstdint>
#include <string>

namespace py = pybind11;

namespace {

// When called on a link's session thread, returns a truthy ErrorObject instead of raising, so the
// refusal reads like any failed connect. Otherwise it runs the core connect through
// callLinkEndingCallbackWaits: a signal on the main thread, or cancelPendingOperations, can then
// end both the wait for the workstation and the wait for a callback of the replaced session.
ErrorObject connect(MarlekLink& link)
{
    // Connecting replaces the session, whose threads this one would then wait for.
    if (LinkPythonSide::onSessionThread()) {
        return ErrorObject(ErrorCodeEnum::CONNECTION_FAILED, "connect cannot be called from a callback of a link");
    }
    // of is used without a null check, unlike find, so it yields the link's Python-side state,
    // whose connectMutex the call below takes.
    const auto side = LinkPythonSide::of(link);
    // It lets go of the session it replaces, whose callback may still run.
    return callLinkEndingCallbackWaits(link, [&] {
        // The lock is taken on whichever thread runs the call, which for the main thread is
        // another thread. It keeps two connects of the same link from replacing the session at
        // once.
        std::lock_guard lock(side->connectMutex);
        return link.connect();
    });
}

// The steps run in a fixed order. The Disconnecting scope comes first and spans all the others.
// The status callable is then detached from both the Python side and the core before the
// connection is closed. The core therefore holds no status callback while the disconnect runs.
void disconnect(MarlekLink& link)
{
    const auto side = LinkPythonSide::of(link);
    const LinkPythonSide::Disconnecting disconnecting(*side);
    // Let go of once the link has let go of its copies.
    const auto statusCallable = side->replaceStatusCallable(nullptr);
    // An empty function object replaces the core's callback. statusCallable still keeps the Python
    // callable alive until this function returns.
    link.setConnectionStatusCallback({});
    // Interrupted while a callback of the link runs, the link is
    // disconnected but for that callback: no further one starts, and the
    // connection closes once it has returned.
    callEndingCallbackWaits([&] {
        // Calls that wait on the session on other threads return at once.
        link.cancelPendingOperations();
        link.disconnect();
    });
}

// Each string passes through connectionText with its Python argument name, as in the constructor,
// so both ways of setting the host apply the same text handling and messages.
void setDestinationHost(MarlekLink& link, const std::string& hostname, const std::string& port)
{
    link.setDestinationHost(connectionText(hostname, "hostname"), connectionText(port, "port"));
}

void setHttpAuthenticationInfo(MarlekLink& link, const std::string& httpUser, const std::string& httpPassword)
{
    link.setHttpAuthenticationInfo(connectionText(httpUser, "http_user"),
                                   connectionText(httpPassword, "http_password"));
}

} // namespace

// Adds this group of methods to the class bound for MarlekLink.
void add_link_connection_methods(LinkClass& cls)
{
    cls.def(py::init([](const std::string& hostname, const std::string& port, std::uint32_t flags,
                        const std::string& httpUser, const std::string& httpPassword) {
                LinkHolder link(new MarlekLink(connectionText(hostname, "hostname"), connectionText(port, "port"),
                                               flags, connectionText(httpUser, "http_user"),
                                               connectionText(httpPassword, "http_password")));
                // Called for its effect only; its result is discarded. The side then exists from
                // construction on, before traversal or finalization looks it up with find.
                LinkPythonSide::of(*link);
                return link;
            }),
            py::arg("hostname"), py::arg("port") = "1994", py::arg("flags") = 0u, py::arg("http_user") = "",
            py::arg("http_password") = "",
            "\n    Class which manages the connection to the TQ5\n\n"
            "    It provides the methods for communicating with a TQ5 device and executing jobs.\n\n"
            "    :param hostname: IP address of the TQ5\n"
            "    :param port: port of the TQ5\n"
            "    :param flags: optional flags of type :class:`marlek_link.MarlekLinkConnectionFlags` for the\n"
            "        connection, combined with bitwise OR\n"
            "    :param http_user: user name from the settings\n"
            "    :param http_password: password from the settings\n");
    cls.def("disconnect", &disconnect,
            "\n    Disconnect from the device\n\n"
            "    Jobs can no longer be executed after :meth:`disconnect` has been called; data available in\n"
            "    the job objects after a job has been executed remains valid and can still be used.\n\n"
            "    From the call on, no callback of the link starts, not even one for an event that has\n"
            "    already arrived. Outside the link's own callbacks it waits for a callback of the link that\n"
            "    is running: the calling thread must not hold a lock that the link's callbacks take. Then\n"
            "    it sends the close frame and waits for the workstation's answer, at most the closing\n"
            "    handshake's limit of 30 s (a workstation that hangs, or whose cable is pulled, never\n"
            "    answers), and cuts the connection. On the main thread a signal (Ctrl-C) ends either wait\n"
            "    with the handler's exception; the link is then disconnected but for the running callback\n"
            "    and the closing: no further callback starts, and the connection closes once that\n"
            "    callback has returned.\n");
    // Runs without the interpreter lock, so other Python threads keep running while the
    // cancellation proceeds.
    cls.def(
        "cancel_pending_operations",
        [](MarlekLink& link) { callWithoutInterpreterLock([&] { link.cancelPendingOperations(); }); },
            "\n    Thread-safe cancellation of all pending client-side operations.\n\n"
            "    Immediately interrupts blocking calls on this :class:`MarlekLink`, such as :meth:`do_job`,\n"
            "    :meth:`get_job_result_data` or :meth:`wait_for_job_to_finish`, which then return with\n"
            "    ``ErrorCodeEnum.STOPPED_MANUALLY``. Unlike :meth:`disconnect` it may be called from any\n"
            "    thread while another thread is blocked on an operation of this link. The connection to the\n"
            "    workstation remains established and the data acquisition on the device is unaffected: jobs\n"
            "    already running there go on. A :meth:`connect` in progress ends too, with the same error,\n"
            "    also while it waits for a callback of the connection it replaces, and leaves the link\n"
            "    disconnected. The waits of :meth:`disconnect`, :meth:`set_event_handler` and\n"
            "    :meth:`clear_event_handler`, and :meth:`id`, do not end. Afterwards the caller must still\n"
            "    call :meth:`disconnect` from the thread that owns the link to close the connection properly.\n");
    cls.def_static("get_library_revision", &MarlekLink::getLibraryVersion,
                   "\n    Get the version of the link library.\n\n"
                   "    The returned string is identical to :data:`marlek_link.__version__`.\n");
    cls.def_static(
        "get_supported_protocol_version", [] { return MarlekLink::getSupportedProtocolVersion(); },
        MARLEK_DOC("Get the protocol version of the link library."));
    // Both are bound directly and run with the interpreter lock held, unlike the calls that may
    // wait.
    cls.def("get_connection_status", &MarlekLink::getConnectionStatus,
            "\n    Get the connection state\n\n    :returns: enum with the connection state\n");
    cls.def("is_connected", &MarlekLink::isConnected,
            "\n    Check if it is connected to TQ5\n\n    :returns: True if it is connected\n");
    cls.def(
        "set_request_timeout",
        [](MarlekLink& link, const DurationArg& timeout) {
            // The timeout is checked against the range from zero to longestRequestTimeout before
            // it reaches the core. Refusing an int, as the docstring warns, is done by
            // DurationArg's conversion.
            link.setRequestTimeout(
                timeout.checked("the request timeout", std::chrono::milliseconds::zero(), longestRequestTimeout));
        },
        "\n    Set the request timeout\n\n"
        "    :param timeout: timeout value in seconds, a float or a :class:`datetime.timedelta`; an int is\n"
        "        refused with TypeError (write ``5.0``, not ``5``), although type checkers accept an int where\n"
        "        a float is expected\n");
    cls.def("connect", &connect,
            "\n    Connect to a running TQ5\n\n"
            "    :meth:`disconnect` drops the status callback: a later connect reports to it only once\n"
            "    :meth:`set_connection_status_callback` has set it again.\n\n"
            "    :returns: :class:`marlek_link.ErrorObject`, falsy on success\n");
    // Host and port are both required here; the constructor's defaults do not apply.
    cls.def("set_destination_host", &setDestinationHost, py::arg("hostname"), py::arg("port"),
            "\n    Set the destination host and port.\n\n"
            "    :param hostname: IP address or host name of the TQ5\n"
            "    :param port: port of the TQ5\n");
    cls.def("set_http_authentication_info", &setHttpAuthenticationInfo, py::arg("http_user"),
            py::arg("http_password"),
            "\n    Set HTTP authentication information.\n\n"
            "    :param http_user: user name\n"
            "    :param http_password: password\n");
    // Each of the three flag methods takes the raw 32-bit value, the same type as the
    // constructor's flags argument.
    cls.def(
        "set_flag", [](MarlekLink& link, std::uint32_t flag) { link.setFlag(flag); }, py::arg("flag"),
        "\n    Set a connection flag.\n\n"
        "    :param flag: the flag to set, for example from :class:`marlek_link.MarlekLinkConnectionFlags`\n");
    cls.def(
        "clear_flag", [](MarlekLink& link, std::uint32_t flag) { link.clearFlag(flag); }, py::arg("flag"),
        "\n    Clear a connection flag.\n\n"
        "    :param flag: the flag to clear, for example from :class:`marlek_link.MarlekLinkConnectionFlags`\n");
    cls.def(
        "test_flag", [](const MarlekLink& link, std::uint32_t flag) { return link.testFlag(flag); }, py::arg("flag"),
        "\n    Test if a connection flag is set.\n\n"
        "    :param flag: the flag to test, for example from :class:`marlek_link.MarlekLinkConnectionFlags`\n"
        "    :returns: True if the flag is set\n");
}
