/*
 * Writes an impedance dataset as an AC <dataset> XML element, and checks beforehand whether such a
 * save would read back unchanged. acceptSerializer writes one column-class per sync path,
 * impedance, async path and potentiostat under <configuration>, and their column elements under
 * <data-structure>. It then adds the sections, one CSV data table whose columns follow the same
 * kind-by-kind order, and one wave table per sync path. readBackProblem runs the checks that match
 * the reader's refusals: meta columns when there are rows, distinct group keys and wave counts. It
 * then calls unwrittenValuesProblem for values the writer would drop, and each check returns only
 * the first problem as a message.
 */
#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"

#include "marlek_link_json/jobs/ac/dataset/eis_csv_writer.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_xml_elements.hpp"
#include "marlek_link_json/jobs/dataset/dataset_sections_xml.hpp"
#include "marlek_link_json/xml/csv_table_text.hpp"
#include "marlek_link_json/xml/xml_text.hpp"

#include <tinyxml2.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The group key of an impedance is its two path names joined by a slash: numerator "u1" and
// denominator "i1" give "u1/i1". The writer uses this key both as the class urn and as the key of
// its columns, so both must come from here.
std::string impedanceKey(const ImpedanceDataHeader& impedance)
{
    return impedance.getNumeratorPath() + "/" + impedance.getDenominatorPath();
}

// Every column class gets the type and urn attributes; callers add the attributes of their own
// kind to the returned element.
tinyxml2::XMLElement* appendColumnClass(tinyxml2::XMLElement* configuration, const char* type, const std::string& urn)
{
    tinyxml2::XMLElement* element = configuration->InsertNewChildElement("column-class");
    element->SetAttribute("type", type);
    MXml::setAttribute(element, "urn", urn);
    return element;
}

// Sync and async paths are written alike and differ only in the type attribute, which is what the
// reader uses to tell them apart.
void appendPathClass(tinyxml2::XMLElement* configuration, const char* type, const PathDataHeader& path)
{
    tinyxml2::XMLElement* element = appendColumnClass(configuration, type, path.getUri());
    MXml::setAttribute(element, "name", path.getName());
    appendPolynomialElement(path.getPolynomial(), element, "polynomial");
}

// One wave per line; a wave without samples is the line ";", which reads
// back as one empty wave where an empty line would be skipped.
void writeWaveTable(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* csv,
                    const std::vector<std::vector<double>>& waves)
{
    MXml::CsvSectionWriter writer(document, csv);
    std::string& text = writer.text();
    text += '\n';
    // Each wave becomes one line with its samples joined by ';', so a wave of three samples gives
    // three values and two separators.
    for (const std::vector<double>& wave : waves) {
        if (wave.empty()) {
            text += ';';
        }
        for (std::size_t s = 0; s < wave.size(); ++s) {
            if (s != 0) {
                text += ';';
            }
            MXml::appendCsvValue(text, wave[s]);
        }
        text += '\n';
        // The size passed depends only on the sample count, so an empty wave reports zero even
        // though its line holds one ';'.
        writer.lineWritten(MXml::CsvSectionWriter::CHARACTERS_PER_VALUE * wave.size());
    }
    writer.finish();
}

// The reader hands every column of a group key to the first column class of
// that key, and those of the empty key to the meta columns: a later class
// with columns under a key already used would lose them.
std::optional<std::string> groupKeyProblem(const LiveDataHeaderEis& header)
{
    // Each class is recorded with its key and column count, kind by kind in the order
    // acceptSerializer writes them.
    std::vector<std::pair<std::string, std::size_t>> classes;
    for (const PathDataHeader& path : header.getPaths()) {
        classes.emplace_back(path.getUri(), path.getColumns().size());
    }
    for (const ImpedanceDataHeader& impedance : header.getImpedances()) {
        classes.emplace_back(impedanceKey(impedance), impedance.getColumns().size());
    }
    for (const PathDataHeader& path : header.getAsyncPaths()) {
        classes.emplace_back(path.getUri(), path.getColumns().size());
    }
    for (const PotentiostatDataHeader& potentiostat : header.getPotentiostats()) {
        classes.emplace_back(potentiostat.uri, potentiostat.columns.size());
    }
    // Seeding the set with the empty key makes any class keyed "" count as a repeat. A repeat with
    // no columns loses nothing and passes. For example, two paths with urn "a" holding 0 and then
    // 2 columns give the second message, while 2 and then 0 columns pass.
    std::set<std::string> used{""};
    for (const auto& [key, columns] : classes) {
        if (!used.insert(key).second && columns != 0) {
            return key.empty() ? std::string("a column class has the empty group key of the meta columns")
                               : "two column classes share the group key '" + key + "'";
        }
    }
    return std::nullopt;
}

using Objects = std::vector<std::vector<std::vector<double>>>;

// The writer writes, of each object's tracks, the columns its header
// declares and as many values as the dataset has rows: values beyond either
// would be lost by a save.
std::optional<std::string> unwrittenValues(const std::string& name, const std::vector<std::vector<double>>& tracks,
                                           std::size_t declaredColumns, std::uint64_t rows)
{
    // A column past the declared count is a problem only when it holds values, so empty trailing
    // tracks pass, and every column must fit the row count. With 2 declared columns and 4 rows,
    // tracks of sizes 4, 3 and 0 pass; a third track holding 1 value fails the first check.
    for (std::size_t c = 0; c < tracks.size(); ++c) {
        if (c >= declaredColumns && !tracks[c].empty()) {
            return name + " holds values in column " + std::to_string(c) + ", which its header does not declare";
        }
        if (tracks[c].size() > rows) {
            return name + " column " + std::to_string(c) + " holds " + std::to_string(tracks[c].size())
                   + " values, but the dataset has only " + std::to_string(rows) + " rows";
        }
    }
    return std::nullopt;
}

std::optional<std::string> unwrittenValues(const std::string& kind, const Objects& objects,
                                           const std::vector<std::size_t>& declaredColumns, std::uint64_t rows)
{
    for (std::size_t o = 0; o < objects.size(); ++o) {
        // An object beyond the header's count of its kind counts as declaring no columns, so any
        // value it holds is reported under a name such as "impedance 2".
        const std::size_t declared = o < declaredColumns.size() ? declaredColumns[o] : 0;
        if (auto problem = unwrittenValues(kind + " " + std::to_string(o), objects[o], declared, rows)) {
            return problem;
        }
    }
    return std::nullopt;
}

// Maps each header to its column count through the given accessor, keeping header order so that
// count i belongs to object i.
template <typename Header, typename Columns>
std::vector<std::size_t> columnCounts(const std::vector<Header>& headers, Columns columnsOf)
{
    std::vector<std::size_t> counts;
    for (const Header& header : headers) {
        counts.push_back(columnsOf(header).size());
    }
    return counts;
}

} // namespace

// The five kinds are checked in turn and only the first problem survives. After them, the wave
// lists of sync paths beyond the header count must be empty, since wave tables are written only
// for declared paths.
std::optional<std::string> EisDataset::unwrittenValuesProblem() const
{
    const auto pathColumns = [](const PathDataHeader& path) -> const auto& { return path.getColumns(); };
    const auto impedanceColumns = [](const ImpedanceDataHeader& impedance) -> const auto& {
        return impedance.getColumns();
    };
    const auto potentiostatColumns = [](const PotentiostatDataHeader& potentiostat) -> const auto& {
        return potentiostat.columns;
    };
    const std::uint64_t rows = getRowCount();
    std::optional<std::string> problem =
        unwrittenValues("meta", meta, header.getMetaColumns().size(), rows);
    if (!problem) {
        problem = unwrittenValues("sync path", paths, columnCounts(header.getPaths(), pathColumns), rows);
    }
    if (!problem) {
        problem =
            unwrittenValues("impedance", impedances, columnCounts(header.getImpedances(), impedanceColumns), rows);
    }
    if (!problem) {
        problem = unwrittenValues("async path", asyncPaths, columnCounts(header.getAsyncPaths(), pathColumns), rows);
    }
    if (!problem) {
        problem = unwrittenValues("potentiostat", potentiostats,
                                  columnCounts(header.getPotentiostats(), potentiostatColumns), rows);
    }
    for (std::size_t i = header.getPaths().size(); !problem && i < pathWaves.size(); ++i) {
        if (!pathWaves[i].empty()) {
            problem = "sync path " + std::to_string(i) + " holds waves, but the header declares only "
                      + std::to_string(header.getPaths().size()) + " sync paths";
        }
    }
    return problem;
}

std::optional<std::string> EisDataset::readBackProblem() const
{
    const std::uint64_t rows = getRowCount();
    // This matches the reader, which refuses a table that has rows but fewer than three meta
    // columns. A dataset with no rows may have no meta columns at all.
    if (rows != 0 && header.getMetaColumns().size() < 3) {
        return "an impedance dataset with rows needs the meta columns frequency, periods and time";
    }
    // Group keys are checked before any counts, since a shared key would move columns to another
    // object when the file is read back.
    if (auto problem = groupKeyProblem(header)) {
        return problem;
    }
    for (std::size_t i = 0; i < header.getPaths().size(); ++i) {
        // The reader refuses a wave table with more waves than rows, so such a path would save but
        // fail to load.
        if (getPathWaves(i).size() > rows) {
            return "sync path " + std::to_string(i) + " has more waves than the dataset has rows";
        }
    }
    return unwrittenValuesProblem();
}

void EisDataset::acceptSerializer(MXml::XmlSerializer& serializer) const
{
    tinyxml2::XMLElement* dataset = serializer.document->NewElement("dataset");
    dataset->SetAttribute("type", "AC");
    MXml::setAttribute(dataset, "job-type-short", header.getShortMeasurementType());
    MXml::setAttribute(dataset, "job-type", header.getMeasurementType());
    tinyxml2::XMLElement* configuration = dataset->InsertNewChildElement("configuration");
    tinyxml2::XMLElement* structure = dataset->InsertNewChildElement("data-structure");

    // The CSV writer collects columns in the same order as the column elements under
    // data-structure: meta first, then sync paths, impedances, async paths and potentiostats. The
    // reader deals the table's tracks out in exactly this order, so reordering one loop without
    // the others hands tracks to the wrong objects.
    EisCsvWriter table(*this);
    // Meta columns go under the empty key, which the reader takes out before any column class can
    // claim it.
    appendXmlColumnElements(header.getMetaColumns(), "", structure);
    table.addColumns(header.getMetaColumns(), "");
    for (const PathDataHeader& path : header.getPaths()) {
        appendPathClass(configuration, "path", path);
        appendXmlColumnElements(path.getColumns(), path.getUri(), structure);
        table.addColumns(path.getColumns(), path.getUri());
    }
    for (const ImpedanceDataHeader& impedance : header.getImpedances()) {
        const std::string key = impedanceKey(impedance);
        tinyxml2::XMLElement* element = appendColumnClass(configuration, "impedance", key);
        MXml::setAttribute(element, "numerator", impedance.getNumeratorPath());
        MXml::setAttribute(element, "denominator", impedance.getDenominatorPath());
        MXml::setAttribute(element, "impedance_name", impedance.getImpedanceName());
        appendXmlColumnElements(impedance.getColumns(), key, structure);
        table.addColumns(impedance.getColumns(), key);
    }
    for (const PathDataHeader& path : header.getAsyncPaths()) {
        appendPathClass(configuration, "async-path", path);
        appendXmlColumnElements(path.getColumns(), path.getUri(), structure);
        table.addColumns(path.getColumns(), path.getUri());
    }
    for (const PotentiostatDataHeader& potentiostat : header.getPotentiostats()) {
        tinyxml2::XMLElement* element = appendColumnClass(configuration, "potentiostat", potentiostat.uri);
        appendPolynomialElement(potentiostat.polynomial, element, "polynomial");
        appendXmlColumnElements(potentiostat.columns, potentiostat.uri, structure);
        table.addColumns(potentiostat.columns, potentiostat.uri);
    }

    // The sections carry the row counts that the reader checks the data and wave tables against.
    appendSectionsElement(this, dataset);

    tinyxml2::XMLElement* data = dataset->InsertNewChildElement("csv");
    data->SetAttribute("type", "data");
    // The header is finished once, after every column has been added and before the data rows are
    // written.
    table.finishHeader();
    table.writeDataTable(serializer.document, data);

    const auto& pathHeaders = header.getPaths();
    // Wave tables are written in header path order. The reader matches them to sync paths by
    // position only, not by their urn attribute.
    for (std::size_t i = 0; i < pathHeaders.size(); ++i) {
        tinyxml2::XMLElement* csv = dataset->InsertNewChildElement("csv");
        csv->SetAttribute("type", "wave");
        MXml::setAttribute(csv, "urn", pathHeaders[i].getUri());
        writeWaveTable(serializer.document, csv, getPathWaves(i));
    }
    // The element is handed back through the serializer; it is never inserted into the document
    // here.
    serializer.element = dataset;
}
