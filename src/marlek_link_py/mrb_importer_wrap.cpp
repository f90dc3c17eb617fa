// init_mrb_importer_wrap: MrbImporter, which reads ".mrb" snapshot files from
// memory or from disk as a DcDataset or an EisDataset. Failures come back as
// ErrorObject values; only arguments of the wrong type raise.

#include "marlek_link_py/docstring.hpp"
#include "marlek_link_py/init_wrap.hpp"
#include "marlek_link_py/xml_objects.hpp"

#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/mrb/mrb_importer.hpp"
#include "marlek_link_json/thrown_failure.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>

namespace py = pybind11;

namespace {

using Result = std::expected<std::shared_ptr<DataSet>, ErrorObject>;

OrError<DatasetObject> datasetOrError(Result&& result)
{
    return value_or_error<DatasetObject>(std::move(result), &dataset_to_python);
}

// Declared as the one class it can be.
template <typename Wanted>
OrError<Wanted> datasetAs(Result&& result)
{
    // Only a successful import is checked. A DC snapshot passed to an _as_eis_dataset method fails
    // the cast, so the caller gets the importer's type mismatch error instead of a dataset of the
    // other class. A failed import keeps its own error unchanged.
    if (result && !std::dynamic_pointer_cast<Wanted>(*result)) {
        result = std::unexpected(MrbImporter::makeTypeMismatchError());
    }
    // The checked result still goes through datasetOrError, so the typed and untyped methods
    // convert datasets to Python in the same way.
    return declared<OrError<Wanted>>(datasetOrError(std::move(result)));
}

// The copy of the bytes fails like the import itself when memory runs out.
Result fromMemory(const MrbImporter& importer, const py::bytes& data)
{
    // std::string(data) is built inside the lambda rather than at the call, so
    // ThrownFailure::caught sees that copy too. The importer then reads the C++ copy, not the
    // bytes object's own buffer.
    return ThrownFailure::caught([&] { return importer.importFromMemory(std::string(data)); });
}

// Bound directly as the import_from_memory_as_* methods. The untyped import_from_memory also uses
// fromMemory but skips the class check.
template <typename Wanted>
OrError<Wanted> memoryAs(const MrbImporter& importer, const py::bytes& data)
{
    return datasetAs<Wanted>(fromMemory(importer, data));
}

template <typename Wanted>
OrError<Wanted> fileAs(const MrbImporter& importer, const std::filesystem::path& path)
{
    // The path reaches here already converted by pybind11's filesystem caster, so a str and an
    // os.PathLike argument both arrive as std::filesystem::path.
    return datasetAs<Wanted>(importer.importFromFile(path));
}

} // namespace

// Every import method returns either a dataset or an ErrorObject. Python exceptions come only from
// pybind11's argument conversion, for example a str passed where bytes is expected.
void init_mrb_importer_wrap(py::module_& m)
{
    // The constructor's flag defaults to false, so a file of a newer protocol version is rejected
    // unless the caller asks otherwise here or through set_ignore_protocol_version_mismatch.
    py::class_<MrbImporter>(
        m, "MrbImporter",
        MARLEK_DOC("Importer of \"With Metadata\" binary dataset snapshot files (\".mrb\").\n\n"
                   "    A snapshot is a self-contained copy of a job result, exported by the device's resource\n"
                   "    browser. A DATASET_DC file yields a DcDataset, a DATASET_AC file an EisDataset. A file of\n"
                   "    an older protocol version is read with the layout of its version; a newer one is rejected\n"
                   "    with PROTOCOL_VERSION_MISMATCH. All failures are reported as ErrorObject values; no\n"
                   "    exceptions are raised."))
        .def(py::init<bool>(), py::arg("ignore_protocol_version_mismatch") = false,
             MARLEK_DOC("If ignore_protocol_version_mismatch is true, files of a newer protocol version than the\n"
                        "    library are imported instead of rejected."))
        .def(
            "import_from_memory",
            [](const MrbImporter& importer, const py::bytes& data) {
                // There is no class check here: whichever dataset class the snapshot holds is
                // returned, or the import's ErrorObject.
                return datasetOrError(fromMemory(importer, data));
            },
            py::arg("data"), MARLEK_DOC("Import a complete snapshot held in memory."))
        .def(
            "import_from_file",
            [](const MrbImporter& importer, const std::filesystem::path& path) {
                // This is the same as import_from_memory, with no copy of the input and the file
                // read by the importer itself.
                return datasetOrError(importer.importFromFile(path));
            },
            py::arg("filename"), MARLEK_DOC("Import a snapshot file."))
        .def("import_from_memory_as_dc_dataset", &memoryAs<DcDataset>, py::arg("data"),
             MARLEK_DOC("As import_from_memory; the snapshot must hold a DC dataset."))
        .def("import_from_file_as_dc_dataset", &fileAs<DcDataset>, py::arg("filename"),
             MARLEK_DOC("As import_from_file; the snapshot must hold a DC dataset."))
        .def("import_from_memory_as_eis_dataset", &memoryAs<EisDataset>, py::arg("data"),
             MARLEK_DOC("As import_from_memory; the snapshot must hold an impedance dataset."))
        .def("import_from_file_as_eis_dataset", &fileAs<EisDataset>, py::arg("filename"),
             MARLEK_DOC("As import_from_file; the snapshot must hold an impedance dataset."))
        .def("set_ignore_protocol_version_mismatch", &MrbImporter::setIgnoreProtocolVersionMismatch,
             py::arg("ignore"),
             MARLEK_DOC("Set the option; files of an older protocol version are imported either way."))
        .def("get_ignore_protocol_version_mismatch", &MrbImporter::getIgnoreProtocolVersionMismatch,
             MARLEK_DOC("True if the protocol version check is disabled."));
}
