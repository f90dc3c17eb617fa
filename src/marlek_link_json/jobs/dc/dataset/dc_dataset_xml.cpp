/*
 * Writes a DcDataset as a "dataset" element and reads one back. acceptSerializer emits the columns
 * under "data-structure", then the sections, then a "csv" element. The csv text holds name, unit
 * and URN header lines followed by one line of values per row. buildFromXmlElement reverses this:
 * it reads the columns, then the sections, then the table, which is checked against the row count
 * the sections declare. readBackProblem names values the writer would leave out.
 */
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"

#include "marlek_link_json/jobs/dataset/dataset_sections_xml.hpp"
#include "marlek_link_json/xml/csv_table_text.hpp"
#include "marlek_link_json/xml/declared_table.hpp"
#include "marlek_link_json/xml/xml_text.hpp"

#include <tinyxml2.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// A missing attribute reads as an empty string, so a column without "unit" reads the same as one
// with an empty unit.
std::string attributeText(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Appends one header line: the texts joined by ";", then a line feed; no
// line at all when there is no column.
void appendHeaderLine(std::string& text, const std::vector<std::string>& fields)
{
    if (fields.empty()) {
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            text += ';';
        }
        text += fields[i];
    }
    text += '\n';
}

} // namespace

void DcDataset::acceptSerializer(MXml::XmlSerializer& serializer) const
{
    // The element is created in the document but not inserted here; it is handed back through
    // serializer.element at the end.
    tinyxml2::XMLElement* dataset = serializer.document->NewElement("dataset");
    dataset->SetAttribute("type", "DC");
    MXml::setAttribute(dataset, "job-type-short", header.getShortMeasurementType());
    MXml::setAttribute(dataset, "job-type", header.getMeasurementType());

    tinyxml2::XMLElement* structure = dataset->InsertNewChildElement("data-structure");
    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<std::string> urns;
    for (const ColumnHeader& column : header.getColumns()) {
        tinyxml2::XMLElement* element = structure->InsertNewChildElement("column");
        MXml::setAttribute(element, "name", column.dimension);
        element->SetAttribute("type", "double");
        MXml::setAttribute(element, "unit", column.unit);
        MXml::setAttribute(element, "urn", column.urn);
        names.push_back(MXml::csvHeaderField(column.dimension));
        units.push_back(MXml::csvHeaderField(column.unit));
        urns.push_back(MXml::csvHeaderField(column.urn));
    }

    appendSectionsElement(this, dataset);

    tinyxml2::XMLElement* csv = dataset->InsertNewChildElement("csv");
    csv->SetAttribute("type", "data");
    MXml::CsvSectionWriter writer(serializer.document, csv);
    std::string& text = writer.text();
    text += '\n';
    appendHeaderLine(text, names);
    appendHeaderLine(text, units);
    appendHeaderLine(text, urns);
    // The header lines are counted by their real length; each row below is counted by the fixed
    // CHARACTERS_PER_VALUE estimate per column.
    writer.lineWritten(text.size());

    const std::size_t columnCount = header.getColumns().size();
    // Rows follow track 0, and tracks beyond the header's columns are never written. Example: 3
    // columns with tracks of 5, 5 and 4 values give 5 lines, the last one ending in "nan".
    const std::uint64_t rows = getRowCount();
    for (std::uint64_t row = 0; row < rows; ++row) {
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (c != 0) {
                text += ';';
            }
            // Rows appended short leave later tracks shorter than track 0.
            const bool present = c < tracks.size() && row < tracks[c].size();
            MXml::appendCsvValue(text, present ? tracks[c][row] : std::numeric_limits<double>::quiet_NaN());
        }
        text += '\n';
        writer.lineWritten(MXml::CsvSectionWriter::CHARACTERS_PER_VALUE * columnCount);
    }
    if (columnCount != 0) {
        writer.finish();
    }
    serializer.element = dataset;
}

std::optional<std::string> DcDataset::readBackProblem() const
{
    // rows is the length of track 0, so the size check can only fire for a later track that is
    // longer than track 0. Shorter tracks pass, because the writer pads them.
    const std::uint64_t rows = getRowCount();
    const std::size_t columns = header.getColumns().size();
    // Only the first problem found is returned. Example: with 2 columns and tracks of 4, 6 and 0
    // values, the result names track 1 holding 6 values against 4 rows. The empty third track
    // passes.
    for (std::size_t c = 0; c < tracks.size(); ++c) {
        if (c >= columns && !tracks[c].empty()) {
            return "track " + std::to_string(c) + " holds values, but the header declares only "
                   + std::to_string(columns) + " columns";
        }
        if (tracks[c].size() > rows) {
            return "track " + std::to_string(c) + " holds " + std::to_string(tracks[c].size())
                   + " values, but the dataset has only " + std::to_string(rows) + " rows";
        }
    }
    return std::nullopt;
}

std::shared_ptr<DcDataset> DcDataset::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                          MXml::DeserializationContext& context)
{
    std::string shortType = attributeText(element, "job-type-short");
    std::string type = attributeText(element, "job-type");

    tinyxml2::XMLElement* structure = element->FirstChildElement("data-structure");
    if (structure == nullptr) {
        context.reportError("DC <dataset> is missing its <data-structure> element");
        return nullptr;
    }
    std::vector<ColumnHeader> columns;
    for (const tinyxml2::XMLElement* column = structure->FirstChildElement("column"); column != nullptr;
         column = column->NextSiblingElement("column")) {
        columns.emplace_back(attributeText(column, "name"), attributeText(column, "unit"),
                             attributeText(column, "urn"));
    }

    tinyxml2::XMLElement* sectionsElement = element->FirstChildElement("sections");
    if (sectionsElement == nullptr) {
        // When the column list is also empty, that is what gets reported instead of the missing
        // sections.
        context.reportError(columns.empty() ? "DC <dataset> declares no <column> in its <data-structure>"
                                            : "DC <dataset> is missing its <sections> element");
        return nullptr;
    }
    std::vector<DatasetInfo> sections = datasetInfoVectorFromSection(sectionsElement, context);
    if (context.error.has_value()) {
        return nullptr;
    }
    // totalRowCount may give no value, and an empty optional compares unequal to 0. So a
    // column-less dataset is accepted only when its sections declare exactly 0 rows.
    const std::optional<std::uint64_t> declaredRows = totalRowCount(sections);
    // A dataset without columns holds no values; the writer produces one for
    // an empty result, which reads back as such.
    if (columns.empty() && declaredRows != 0) {
        context.reportError("DC <dataset> declares no <column> in its <data-structure>");
        return nullptr;
    }
    // Job info comes from the first section, default-constructed when there is none. The other
    // sections' info is kept only in includedDatasets.
    JobInfo jobInfo = sections.empty() ? JobInfo{} : sections.front().jobInfo;

    tinyxml2::XMLElement* csv = element->FirstChildElement("csv");
    // The csv element is required even when there are no columns to fill.
    if (csv == nullptr) {
        context.reportError("DC <dataset> is missing its <csv> element");
        return nullptr;
    }
    std::vector<std::vector<double>> tracks;
    if (!columns.empty()) {
        const std::string text = MXml::csvElementText(csv);
        if (text.empty()) {
            context.reportError("the <csv> element of the DC dataset is empty");
            return nullptr;
        }
        // The table is read against the column count and the declared row count. A failure ends
        // the read with a null result and no dataset.
        auto table = MXml::readDeclaredTable("DC", text, {columns.size(), declaredRows}, context);
        if (!table) {
            return nullptr;
        }
        tracks = std::move(*table);
    }

    auto dataset = std::make_shared<DcDataset>(
        LiveDataHeader(std::move(type), std::move(shortType), std::move(columns)), std::move(jobInfo),
        std::move(tracks));
    // A single section is not stored as an included dataset; its job info is already on the
    // dataset.
    if (sections.size() > 1) {
        dataset->includedDatasets = std::move(sections);
    }
    return dataset;
}
