// Feeds arbitrary bytes to the ".mrb" snapshot reader, the first byte
// choosing whether the protocol version is checked. Besides crashes the
// sanitizers catch, it checks that the reader never throws for bad content,
// that no dataset it builds holds more values than the payload, and that a
// dataset the exporter would save reads back from its XML with every value.

#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/mrb/mrb_reader.hpp"
#include "marlek_link_json/xml/deserialization_context.hpp"
#include "marlek_link_json/xml/unwritable_text.hpp"
#include "marlek_link_json/xml/xml_text_printer.hpp"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

std::size_t payloadValues(std::string_view content)
{
    const std::size_t separator = content.find('\0');
    return separator == std::string_view::npos ? 0 : (content.size() - separator - 1) / sizeof(double);
}

std::size_t storedValues(const DataSet& dataset)
{
    std::size_t values = 0;
    if (const auto* dc = dynamic_cast<const DcDataset*>(&dataset)) {
        for (const auto& track : dc->getTracks()) {
            values += track.size();
        }
    } else if (const auto* eis = dynamic_cast<const EisDataset*>(&dataset)) {
        for (const auto& impedance : eis->getImpedances()) {
            for (const auto& track : impedance) {
                values += track.size();
            }
        }
        for (std::size_t path = 0; path < eis->getPathsDataHeaders().size(); ++path) {
            for (const auto& wave : eis->getPathWaves(path)) {
                values += wave.size();
            }
        }
    }
    return values;
}

template <typename Header, typename Track>
std::size_t columnValues(const std::vector<Header>& headers,
                         const std::vector<ColumnHeader>& (*columnsOf)(const Header&), Track track)
{
    std::size_t values = 0;
    for (std::size_t object = 0; object < headers.size(); ++object) {
        for (std::size_t column = 0; column < columnsOf(headers[object]).size(); ++column) {
            values += track(object, column).size();
        }
    }
    return values;
}

const std::vector<ColumnHeader>& pathColumns(const PathDataHeader& path)
{
    return path.getColumns();
}

const std::vector<ColumnHeader>& potentiostatColumns(const PotentiostatDataHeader& potentiostat)
{
    return potentiostat.columns;
}

// Every value of the columns the header declares, and of the waves: what a
// save must keep.
std::size_t declaredValues(const DataSet& dataset)
{
    const auto* eis = dynamic_cast<const EisDataset*>(&dataset);
    if (eis == nullptr) {
        return storedValues(dataset);
    }
    std::size_t values = storedValues(dataset);
    for (std::size_t column = 0; column < eis->getMetaDataHeader().size(); ++column) {
        values += eis->getMetaColumn(column).size();
    }
    values += columnValues(eis->getPathsDataHeaders(), &pathColumns,
                           [&](std::size_t o, std::size_t c) -> const auto& { return eis->getPathMetaData(o, c); });
    values += columnValues(eis->getAsyncPathsDataHeaders(), &pathColumns,
                           [&](std::size_t o, std::size_t c) -> const auto& { return eis->getAsyncPathData(o, c); });
    values += columnValues(eis->getPotentiostatsDataHeaders(), &potentiostatColumns, [&](std::size_t o, std::size_t c)
                               -> const auto& { return eis->getPotentiostatsMetaData(o, c); });
    return values;
}

// What the exporter saves of the dataset, printed and parsed again as an
// importer reads it; nothing when the exporter would refuse it.
void expectSavedValuesReadBack(const DataSet& dataset)
{
    if (dataset.readBackProblem()) {
        return;
    }
    tinyxml2::XMLDocument written;
    MXml::XmlSerializer serializer{&written, nullptr};
    dataset.acceptSerializer(serializer);
    written.InsertEndChild(serializer.element);
    if (MXml::unwritableTextIn(written)) {
        return;
    }
    MXml::XmlTextPrinter printer(true);
    written.Print(&printer);
    tinyxml2::XMLDocument printed(true, tinyxml2::PRESERVE_WHITESPACE);
    require(printed.Parse(printer.CStr()) == tinyxml2::XML_SUCCESS);
    MXml::DeserializationContext context;
    const std::shared_ptr<DataSet> again = DataSet::buildFromXmlElement(printed.RootElement(), context);
    require(again != nullptr);
    require(again->getRowCount() == dataset.getRowCount());
    require(declaredValues(*again) == declaredValues(dataset));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool ignoreProtocolVersion = (data[0] & 1) != 0;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

    std::shared_ptr<DataSet> dataset;
    const ErrorObject error = Mrb::readDataset(content, ignoreProtocolVersion, dataset);
    require((error.getErrorCodeEnum() == ErrorCodeEnum::NONE) == (dataset != nullptr));
    if (dataset) {
        require(storedValues(*dataset) <= payloadValues(content));
        expectSavedValuesReadBack(*dataset);
    }

    MrbFileInfo info;
    (void)Mrb::readFileInfo(content, info);
    return 0;
}
