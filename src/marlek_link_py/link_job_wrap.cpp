// init_link_job_wrap: the link and the classes it takes and returns, in the
// order in which later classes may refer to them.

#include "marlek_link_py/blocking_call.hpp"
#include "marlek_link_py/init_wrap.hpp"
#include "marlek_link_py/interpreter_entry.hpp"
#include "marlek_link_py/link_collection.hpp"
#include "marlek_link_py/link_python_side.hpp"
#include "marlek_link_py/link_wrap.hpp"

#include "marlek_link/marlek_link.hpp"

#include <pybind11/pybind11.h>

#include <cxxabi.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// Without the interpreter lock: the link's threads may be waiting for it
// inside a Python callback, and a thread of the library that ends needs it
// to delete its thread state. The callables the link holds take the lock as
// they are let go.
void closeAndDelete(MarlekLink* link, LinkPythonSide* side)
{
    // The exit hook may be closing this very link.
    if (side != nullptr) {
        side->markLinkGone();
    }
    link->disconnect();
    delete link;
}

// A link of the parent in a child made by fork: its threads, and whatever
// they held, are the parent's. So the link goes without waiting for
// anything (the core leaks its session), and its side, whose mutexes a
// thread of the parent may have held, is never destroyed. Under the
// interpreter lock, which guards the list.
void deleteInherited(MarlekLink* link, std::shared_ptr<LinkPythonSide> side)
{
    static auto* const inheritedSides = new std::vector<std::shared_ptr<LinkPythonSide>>();
    inheritedSides->push_back(std::move(side));
    delete link;
}

void closeAndDeleteLink(MarlekLink* link)
{
    // Null for a link whose side could not be made.
    const auto side = LinkPythonSide::forget(*link);
    if (side) {
        side->letGo();
    }
    {
        // Let go of after the link's own copies, so that the last reference
        // to a callable never goes inside the library.
        const auto references = side ? side->takePythonReferences() : LinkPythonSide::PythonReferences{};
        link->setConnectionStatusCallback({});
    }
    if (side && side->inherited()) {
        deleteInherited(link, side);
        return;
    }
    // A drop never waits: the collector or the last reference lets go of
    // the link on any thread, with any lock held, also while a callback of
    // the link runs (inside it, closing would wait for this very thread).
    // Its callbacks are silenced above; the closing, which waits for a
    // running callback, happens on a thread of its own. The interpreter's
    // exit waits for it, and cuts its close short.
    std::thread([link, side, entry = InterpreterEntry::enterForNewThread()] {
        closeAndDelete(link, side.get());
    }).detach();
}

} // namespace

void LinkDeleter::operator()(MarlekLink* link) const
{
    try {
        closeAndDeleteLink(link);
    } catch (const abi::__forced_unwind&) {
        // The interpreter ending this thread: swallowed, it would abort.
        throw;
    } catch (...) {
        // Only a thread or memory that cannot be had gets here, before the
        // link is deleted; and a destructor that throws ends the process. So
        // the link is left as it is: deleting it on this thread could wait
        // for the thread itself, and its connection, open or not, ends with
        // the process.
    }
}

void init_link_job_wrap(py::module_& m)
{
    register_link_exception(m);
    register_event_handler_class(m);
    register_device_info_classes(m);
    register_resource_class(m);
    register_tls_classes(m);

    LinkClass link(m, "MarlekLink", py::custom_type_setup(takePartInCollection<MarlekLink>));
    add_link_connection_methods(link);
    add_link_job_methods(link);
    add_link_event_methods(link);
    add_link_resource_methods(link);
    add_link_tls_methods(link);

    register_link_exc_class(m);
    watchCollections();
}
