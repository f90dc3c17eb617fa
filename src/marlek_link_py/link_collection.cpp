/*
 * Makes link objects visible to Python's cycle collector. takePartInCollection turns on collection
 * for a link's heap type and installs traverse, finalize and clear slots; each slot forwards to
 * the link's LinkPythonSide, but only when the object's C++ instance is constructed and has such a
 * side. watchCollections registers a gc callback that calls CallbackGate::collectionEnded at every
 * stop phase, so that marks made while the collector finalizes can be lifted once the collection
 * is over.
 */
#include "marlek_link_py/link_collection.hpp"

#include "marlek_link_py/constructed_instance.hpp"
#include "marlek_link_py/callback_gate.hpp"
#include "marlek_link_py/link_python_side.hpp"

#include "marlek_link/marlek_link.hpp"
#include "marlek_link/marlek_link_exc.hpp"

namespace {

template <typename Link>
int traverseLink(PyObject* self, visitproc visit, void* arg)
{
    // Instances of a heap type hold a reference to their type, so the type is visited even when no
    // link has been constructed yet.
    Py_VISIT(Py_TYPE(self));
    const MarlekLink* const link = constructedInstance<Link>(self);
    if (link == nullptr) {
        return 0;
    }
    const auto side = LinkPythonSide::find(*link);
    return side ? side->traverse(visit, arg) : 0;
}

// Runs for every link of a cycle before any object of it is cleared.
template <typename Link>
void finalizeLink(PyObject* self)
{
    if (const MarlekLink* const link = constructedInstance<Link>(self)) {
        if (const auto side = LinkPythonSide::find(*link)) {
            side->finalize();
        }
    }
}

template <typename Link>
int clearLink(PyObject* self)
{
    if (const MarlekLink* const link = constructedInstance<Link>(self)) {
        if (const auto side = LinkPythonSide::find(*link)) {
            side->clear();
        }
    }
    return 0;
}

} // namespace

template <typename Link>
void takePartInCollection(PyHeapTypeObject* heapType)
{
    PyTypeObject* const type = &heapType->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = traverseLink<Link>;
    type->tp_clear = clearLink<Link>;
    type->tp_finalize = finalizeLink<Link>;
}

template void takePartInCollection<MarlekLink>(PyHeapTypeObject* type);
template void takePartInCollection<MarlekLinkExc>(PyHeapTypeObject* type);

void watchCollections()
{
    const auto ended = pybind11::cpp_function([](const pybind11::str& phase, const pybind11::handle&) {
        // The collector calls back with the phase start or stop; only stop counts as the end of a
        // collection.
        if (phase.equal(pybind11::str("stop"))) {
            CallbackGate::collectionEnded();
        }
    });
    pybind11::module_::import("gc").attr("callbacks").attr("append")(ended);
}
