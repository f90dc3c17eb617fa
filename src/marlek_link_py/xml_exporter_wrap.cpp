// init_xml_exporter_wrap: ExportOptions and MXmlExporter, which write any
// XmlSerializable as a bare element, as the text of a standalone file, as a
// file on disk, or as an xml.etree.ElementTree element.

#include "marlek_link_py/blocking_call.hpp"
#include "marlek_link_py/data_text.hpp"
#include "marlek_link_py/docstring.hpp"
#include "marlek_link_py/init_wrap.hpp"
#include "marlek_link_py/xml_objects.hpp"

#include "marlek_json_common/json_common/logging/error_formatter.hpp"
#include "marlek_link_json/atomic_file_writer.hpp"
#include "marlek_link_json/xml/export_options.hpp"
#include "marlek_link_json/xml/mxml_exporter.hpp"
#include "marlek_link_json_private/replacing_save.hpp"
#include "marlek_link_json/xml/xml_format_version.hpp"

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace py = pybind11;

namespace {

using MXml::ExportOptions;
using MXml::MXmlExporter;

// The document is made with the interpreter lock, since other threads of
// the script may change the object; its text is printed into the file
// without it, so that they run while the save waits for the disk, for a
// FIFO's reader (which may be one of them) or for room in a pipe. As the
// interpreter's own file calls do, a wait that a signal interrupts runs the
// signal handlers and goes on, unless one raised (Ctrl-C's
// KeyboardInterrupt), which then ends the save.
ErrorObject interruptibleSave(const MXmlExporter& exporter, const MXml::XmlSerializable& object,
                              const std::filesystem::path& path, const std::string& comment)
{
    // The whole document text is built first, with the interpreter lock still held. If that fails,
    // its ErrorObject is returned before saveReplacing is called, so no file is opened or touched.
    std::expected<MXml::DocumentText, ErrorObject> text = exporter.standaloneText(object, comment);
    if (!text) {
        return std::move(text.error());
    }
    ErrorObject saved;
    {
        // The check lives in its own block so that it is destroyed before PyErr_Occurred is read
        // below; it is given signalHandlerRaised for the time of the save only.
        const AtomicFileWriter::InterruptionCheck check(&signalHandlerRaised);
        // text is captured by reference; it stays alive in this frame until after the call
        // returns.
        saved = callWithoutInterpreterLock([&] {
            return MXml::saveReplacing(path, [&text](const MXml::DocumentText::Output& output) { text->print(output); });
        });
    }
    // A handler that raised leaves its Python exception set; rethrowing it as error_already_set
    // lets KeyboardInterrupt reach the script and takes precedence over whatever saved holds.
    if (PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    return saved;
}

// Shared by ExportOptions() and MXmlExporter(). The braces fill generator, generator_version and
// compact_xml in declaration order, so the defaults are generator "lib_marlek_link", version "0.1"
// and indented output.
ExportOptions defaultOptions()
{
    return ExportOptions{"lib_marlek_link", "0.1", false};
}

// A successful string is turned through dataText into the Python object the method returns; a
// failed result is passed on by value_or_error as its ErrorObject, so the serialize methods report
// failure in their return value.
OrError<py::str> textOrError(std::expected<std::string, ErrorObject>&& result)
{
    return value_or_error<py::str>(std::move(result), [](std::string text) { return py::object(dataText(text)); });
}

// Unlike the other export methods, this one raises. A serialization failure becomes ValueError
// carrying the error as the default formatter renders it, and text that ElementTree cannot parse
// raises whatever fromstring raises. The module import runs on every call but is found in
// sys.modules after the first.
NamedType<"xml.etree.ElementTree.Element"> elementTree(const MXmlExporter& exporter, const MXml::XmlSerializable& object, const std::string& comment)
{
    auto text = exporter.serializeAsFileStandalone(object, comment);
    if (!text) {
        throw py::value_error(ErrorFormatters::DefaultErrorFormatter().getFormatted(text.error()));
    }
    return declared<NamedType<"xml.etree.ElementTree.Element">>(
        py::module_::import("xml.etree.ElementTree").attr("fromstring")(dataText(*text)));
}

void registerOptions(py::module_& xml)
{
    // ExportOptions() takes no arguments and starts from defaultOptions; each field can then be
    // set in place.
    py::class_<ExportOptions>(xml, "ExportOptions",
                              MARLEK_DOC("What the exporter writes into a file's information block, and how."))
        .def(py::init(&defaultOptions))
        .def_property("generator", dataTextField(&ExportOptions::generator), textFieldSetter(&ExportOptions::generator),
                      MARLEK_DOC("name of the producing application"))
        .def_property("generator_version", dataTextField(&ExportOptions::generator_version),
                      textFieldSetter(&ExportOptions::generator_version), 
                       MARLEK_DOC("version of the producing application"))
        .def_readwrite("compact_xml", &ExportOptions::compact_xml,
                       MARLEK_DOC("write without indentation and line breaks"));
}

void registerExporter(py::module_& xml)
{
    // Held by shared_ptr. The three constructors give default options, a given ExportOptions, or
    // the three fields positionally with compact_xml defaulting to false. get_options returns a
    // copy, so changing that object leaves the exporter as it was until set_options is called with
    // it.
    py::class_<MXmlExporter, std::shared_ptr<MXmlExporter>>(
        xml, "MXmlExporter", MARLEK_DOC("Writes datasets and measurements as XML elements and standalone files."))
        .def(py::init([] { return MXmlExporter(defaultOptions()); }))
        .def(py::init<ExportOptions>(), py::arg("options"))
        .def(py::init<std::string, std::string, bool>(), py::arg("generator"), py::arg("generator_version"),
             py::arg("compact_xml") = false)
        .def("get_options", &MXmlExporter::getOptions, py::return_value_policy::copy,
             MARLEK_DOC("A copy of the options."))
        .def("set_options", &MXmlExporter::setOptions, py::arg("options"), MARLEK_DOC("Replace the options."))
        .def("get_generator", withDataText(&MXmlExporter::getGenerator))
        .def("set_generator", &MXmlExporter::setGenerator, py::arg("generator"))
        .def("get_generator_version", withDataText(&MXmlExporter::getGeneratorVersion))
        .def("set_generator_version", &MXmlExporter::setGeneratorVersion, py::arg("generator_version"))
        .def_static(
            "get_file_version", [] { return MXml::XmlFormatVersion::CURRENT; },
            MARLEK_DOC("The format version written into every standalone file."))
        .def("produces_compact_xml", &MXmlExporter::getCompactXml)
        .def("set_compact_xml", &MXmlExporter::setCompactXml, py::arg("compact_xml") = true)
        .def(
            "serialize",
            [](const MXmlExporter& exporter, const MXml::XmlSerializable& object) {
                // serialize gives the element alone, without the information block that the
                // standalone variants add from the options.
                return textOrError(exporter.serialize(object));
            },
            py::arg("serializable"),
            MARLEK_DOC("The object's XML element alone: a str, or an ErrorObject on failure."))
        .def(
            "serialize_as_file_standalone",
            [](const MXmlExporter& exporter, const MXml::XmlSerializable& object, const std::string& comment) {
                // user_comment defaults to the empty string; it goes into the standalone text
                // together with the information block.
                return textOrError(exporter.serializeAsFileStandalone(object, comment));
            },
            py::arg("serializable"), py::arg("user_comment") = "",
            MARLEK_DOC("The text of a standalone XML file holding the object: a str, or an ErrorObject."))
        .def(
            "save_as_file_standalone",
            [](const MXmlExporter& exporter, const MXml::XmlSerializable& object, const std::filesystem::path& path,
               const std::string& comment) { return interruptibleSave(exporter, object, path, comment); },
            py::arg("serializable"), py::arg("filename"), py::arg("user_comment") = "",
            MARLEK_DOC("Write a standalone XML file; an existing file is replaced only once the new one is\n"
                       "    complete. A stream of the process (/dev/stdout, /dev/fd/N), a FIFO or a character\n"
                       "    device such as /dev/null is written into, never replaced; a block device or a socket\n"
                       "    is refused. The file is written without the interpreter lock: other threads run\n"
                       "    meanwhile, and a FIFO's reader may be one of them. Returns an ErrorObject, false on\n"
                       "    success."))
        .def("get_xml_element_tree", &elementTree, py::arg("serializable"), py::arg("user_comment") = "",
             MARLEK_DOC("The standalone file as an xml.etree.ElementTree element; raises ValueError when the\n"
                        "    object cannot be written."));
}

} // namespace

// ExportOptions is registered before MXmlExporter so that the signatures pybind11 generates for
// the exporter's constructor, get_options and set_options name the Python class rather than a C++
// type.
void init_xml_exporter_wrap(py::module_& xml)
{
    registerOptions(xml);
    registerExporter(xml);
}
