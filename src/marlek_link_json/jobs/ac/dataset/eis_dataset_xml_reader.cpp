/*
 * Rebuilds an impedance dataset from an AC <dataset> XML element, and refuses through the context
 * any element that would not yield a consistent dataset. buildFromXmlElement groups the declared
 * columns by key and lets each column class claim its group. It reads the sections for the row
 * total, parses the data table into tracks and deals them out kind by kind, then reads one wave
 * table per sync path. A failing step reports one error on the context and the build returns null.
 * The format version on the context selects the legacy wave tables and the older name of the
 * potentiostat polynomial.
 */
#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"

#include "marlek_link_json/jobs/ac/dataset/eis_column_groups.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_xml_elements.hpp"
#include "marlek_link_json/jobs/dataset/dataset_sections_xml.hpp"
#include "marlek_link_json/xml/csv_parser.hpp"
#include "marlek_link_json/xml/csv_table_text.hpp"
#include "marlek_link_json/xml/declared_table.hpp"
#include "marlek_link_json/xml/legacy_wave_table.hpp"

#include <tinyxml2.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

// Files up to this version store waves as fixed-size legacy tables.
constexpr std::uint64_t LAST_LEGACY_WAVE_VERSION = 2;
// Files up to this version name the potentiostat's polynomial element
// "potentiostatic_polynomial".
constexpr std::uint64_t LAST_POTENTIOSTATIC_POLYNOMIAL_VERSION = 3;

// A missing attribute reads as the empty string, so a column without urn falls into the meta group
// and a class without urn gets the empty key.
std::string attributeText(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

using ColumnsByKey = std::map<std::string, std::vector<ColumnHeader>>;

// Moving the group out and erasing it lets each key be claimed once. A second class with the same
// key, or a class keyed "" after the meta columns were taken, gets no columns.
std::vector<ColumnHeader> takeColumns(ColumnsByKey& groups, const std::string& key)
{
    const auto found = groups.find(key);
    if (found == groups.end()) {
        return {};
    }
    std::vector<ColumnHeader> columns = std::move(found->second);
    groups.erase(found);
    return columns;
}

// How the errors name a column class: by the opening tag it was read from.
std::string classTag(const std::string& type, const std::string& urn)
{
    return "<column-class type=\"" + type + "\" urn=\"" + urn + "\">";
}

// The header's objects as read from the column classes, with the legacy wave
// size of every path in path order and the tag of every object, kind by kind
// in header order.
struct ColumnClasses {
    std::vector<ImpedanceDataHeader> impedances;
    std::vector<PathDataHeader> paths;
    std::vector<PathDataHeader> asyncPaths;
    std::vector<PotentiostatDataHeader> potentiostats;
    // Filled only for legacy formats, with one entry per sync path, so entry i is the wave size of
    // path i.
    std::vector<std::int64_t> legacyWaveSizes;
    // Each tag vector runs parallel to its object vector, and TrackDealer::deal indexes both with
    // the same i.
    std::vector<std::string> impedanceTags;
    std::vector<std::string> pathTags;
    std::vector<std::string> asyncPathTags;
    std::vector<std::string> potentiostatTags;
};

bool readColumnClasses(const tinyxml2::XMLElement* configuration, ColumnsByKey& groups,
                       MXml::DeserializationContext& context, ColumnClasses& classes)
{
    // Both switches depend only on the format version; version 2 uses legacy waves and the old
    // polynomial name, version 3 only the old name.
    const bool legacyWaves = context.formatVersion <= LAST_LEGACY_WAVE_VERSION;
    const char* potentiostatPolynomial = context.formatVersion <= LAST_POTENTIOSTATIC_POLYNOMIAL_VERSION
                                             ? "potentiostatic_polynomial"
                                             : "polynomial";
    // Classes are read in document order, so within a kind the header keeps the file's order. An
    // element of any other type matches no branch and is passed over, and its columns stay
    // unclaimed.
    for (const tinyxml2::XMLElement* element = configuration->FirstChildElement("column-class"); element != nullptr;
         element = element->NextSiblingElement("column-class")) {
        const std::string type = attributeText(element, "type");
        const std::string urn = attributeText(element, "urn");
        bool valid = false;
        if (type == "path" || type == "async-path") {
            const bool sync = type == "path";
            // Messages have always named the asynchronous kind "async_path".
            std::string tag = classTag(sync ? "path" : "async_path", urn);
            // Columns are claimed before the polynomial is checked; a failure ends the whole read,
            // so the claim does not matter then.
            std::vector<ColumnHeader> columns = takeColumns(groups, urn);
            UserPolynomial polynomial = readPolynomialChildElement(element, "polynomial", valid);
            if (!valid) {
                context.reportError(tag + " has no valid <polynomial>");
                return false;
            }
            PathDataHeader path(urn, attributeText(element, "name"), std::move(columns), std::move(polynomial));
            if (sync) {
                classes.paths.push_back(std::move(path));
                classes.pathTags.push_back(std::move(tag));
                if (legacyWaves) {
                    // Pushed in the same order as paths, which readWaveTable relies on when it
                    // looks the size up by path index.
                    classes.legacyWaveSizes.push_back(MXml::Legacy::readPathWaveSize(element));
                }
            } else {
                classes.asyncPaths.push_back(std::move(path));
                classes.asyncPathTags.push_back(std::move(tag));
            }
        } else if (type == "impedance") {
            std::string tag = classTag(type, urn);
            // Unlike the other kinds, an impedance needs both path attributes: a missing one
            // refuses the dataset, while a missing name just becomes empty.
            const char* numerator = element->Attribute("numerator");
            const char* denominator = element->Attribute("denominator");
            if (numerator == nullptr || denominator == nullptr) {
                context.reportError(tag + " is missing its 'numerator' or 'denominator' attribute");
                return false;
            }
            // Columns are looked up by the urn attribute, not by numerator and denominator. The
            // writer sets urn to "numerator/denominator", so both agree for files it wrote.
            classes.impedances.emplace_back(numerator, denominator, takeColumns(groups, urn),
                                            attributeText(element, "impedance_name"));
            classes.impedanceTags.push_back(std::move(tag));
        } else if (type == "potentiostat") {
            std::string tag = classTag(type, urn);
            std::vector<ColumnHeader> columns = takeColumns(groups, urn);
            UserPolynomial polynomial = readPolynomialChildElement(element, potentiostatPolynomial, valid);
            if (!valid) {
                context.reportError(tag + " has no valid <" + potentiostatPolynomial + ">");
                return false;
            }
            classes.potentiostats.push_back(PotentiostatDataHeader{urn, std::move(columns), std::move(polynomial)});
            classes.potentiostatTags.push_back(std::move(tag));
        }
    }
    return true;
}

// Hands out the parsed tracks in table order, as many as each object has
// columns.
class TrackDealer {
public:
    explicit TrackDealer(std::vector<std::vector<double>>& tracks) : tracks(tracks) {}

    // Stops early when the tracks run out, so the result may hold fewer than count tracks. Taken
    // tracks are moved out, leaving emptied entries behind in the source vector.
    std::vector<std::vector<double>> take(std::size_t count)
    {
        std::vector<std::vector<double>> taken;
        for (std::size_t c = 0; c < count && next < tracks.size(); ++c) {
            taken.push_back(std::move(tracks[next++]));
        }
        return taken;
    }

    // Every object gets all of its columns: a dataset whose data fall short
    // of its header is refused, naming the first object left short, since
    // nothing could append, write or show it as its header describes.
    template <typename Header>
    bool deal(const std::vector<Header>& headers, const std::vector<std::string>& tags, EisColumnGroups& groups,
              MXml::DeserializationContext& context)
    {
        groups.reserve(headers.size());
        for (std::size_t i = 0; i < headers.size(); ++i) {
            // The declared count comes from the header of each kind. With 5 tracks left and three
            // objects declaring 2 columns each, the third object gets only 1, and its tag is named
            // in the error.
            const std::size_t declared = columnsOf(headers[i]).size();
            groups.push_back(take(declared));
            if (groups.back().size() < declared) {
                context.reportError(tags[i] + " has " + std::to_string(declared)
                                    + " declared columns but the AC data table holds "
                                    + std::to_string(groups.back().size()) + " for it");
                return false;
            }
        }
        return true;
    }

private:
    // Only a reference is held, so the vector must outlive the dealer; next only grows, so every
    // track is dealt at most once.
    std::vector<std::vector<double>>& tracks;
    std::size_t next = 0;
};

bool readWaveTable(const tinyxml2::XMLElement* csv, std::size_t path, std::uint64_t rows,
                   const ColumnClasses& classes, MXml::DeserializationContext& context,
                   std::vector<std::vector<double>>& waves)
{
    if (!MXml::csvElementHoldsOnlyText(csv)) {
        context.reportError("the wave table of sync path " + std::to_string(path) + " holds markup that is not text");
        return false;
    }
    const std::string text = MXml::csvElementText(csv);
    if (context.formatVersion <= LAST_LEGACY_WAVE_VERSION) {
        // Legacy files give each sync path a fixed sample count taken from its column class,
        // looked up here by path index.
        const std::int64_t size = path < classes.legacyWaveSizes.size() ? classes.legacyWaveSizes[path] : 0;
        if (!MXml::Legacy::parseFixedSizeWaveTable(waves, text.c_str(), rows, static_cast<std::size_t>(size))) {
            context.reportError("the legacy wave table of sync path " + std::to_string(path) + " does not match "
                                + std::to_string(rows) + " rows of " + std::to_string(size) + " samples");
            return false;
        }
    } else {
        // Newer files hold one line per wave with samples separated by ';', as the writer produces
        // them.
        CsvParser parser(waves, text.c_str());
        if (!parser.parseWaveVariable()) {
            context.reportError("the wave table of sync path " + std::to_string(path)
                                + " is malformed for file format version " + std::to_string(context.formatVersion));
            return false;
        }
    }
    // Both formats are checked against the row total. When the sections give none, rows is the
    // largest uint64 value and this check never fires.
    if (waves.size() > rows) {
        context.reportError("sync path " + std::to_string(path) + " carries " + std::to_string(waves.size())
                            + " waves but the dataset has only " + std::to_string(rows) + " rows");
        return false;
    }
    return true;
}

// The "column" elements of the data structure, grouped by their key, and
// how many there are.
struct DeclaredColumns {
    ColumnsByKey groups;
    std::uint64_t count = 0;
};

DeclaredColumns readDeclaredColumns(const tinyxml2::XMLElement* structure)
{
    DeclaredColumns declared;
    // Each column element joins the group of its urn, keeping document order within the group. The
    // count includes every column, claimed or not, and the data table is parsed against it.
    for (const tinyxml2::XMLElement* column = structure->FirstChildElement("column"); column != nullptr;
         column = column->NextSiblingElement("column")) {
        std::string urn = attributeText(column, "urn");
        declared.groups[urn].emplace_back(attributeText(column, "name"), attributeText(column, "unit"), urn);
        ++declared.count;
    }
    return declared;
}

// The summaries of the "sections" child with the job information of the
// first one and the rows they add up to; none, with the failure reported,
// when they cannot be read.
struct Sections {
    std::vector<DatasetInfo> summaries;
    JobInfo jobInfo;
    std::optional<std::uint64_t> rows;
};

std::optional<Sections> readSections(tinyxml2::XMLElement* element, MXml::DeserializationContext& context)
{
    tinyxml2::XMLElement* sectionsElement = element->FirstChildElement("sections");
    if (sectionsElement == nullptr) {
        context.reportError("AC <dataset> is missing its <sections> element");
        return std::nullopt;
    }
    Sections sections;
    sections.summaries = datasetInfoVectorFromSection(sectionsElement, context);
    // The section reader reports its own failure on the context, so an error set there ends the
    // read.
    if (context.error.has_value()) {
        return std::nullopt;
    }
    if (!sections.summaries.empty()) {
        // With no summaries, the job information stays default-constructed.
        sections.jobInfo = sections.summaries.front().jobInfo;
    }
    // The total stays optional; the caller decides what an unknown total means.
    sections.rows = totalRowCount(sections.summaries);
    return sections;
}

// The last "csv" of type "data" and every "csv" of type "wave", in
// document order.
struct CsvTables {
    const tinyxml2::XMLElement* data = nullptr;
    std::vector<const tinyxml2::XMLElement*> waves;
};

// A later data table replaces an earlier one, and csv elements of other types are ignored.
CsvTables findCsvTables(const tinyxml2::XMLElement* element)
{
    CsvTables tables;
    for (const tinyxml2::XMLElement* csv = element->FirstChildElement("csv"); csv != nullptr;
         csv = csv->NextSiblingElement("csv")) {
        const std::string kind = attributeText(csv, "type");
        if (kind == "data") {
            tables.data = csv;
        } else if (kind == "wave") {
            tables.waves.push_back(csv);
        }
    }
    return tables;
}

// The tracks of every object, dealt out of the data table in table order.
struct DealtTracks {
    std::vector<std::vector<double>> meta;
    EisColumnGroups paths;
    EisColumnGroups impedances;
    EisColumnGroups asyncPaths;
    EisColumnGroups potentiostats;
};

// Every impedance measurement carries frequency, periods and time; a table
// with rows but without them is not taken for one. An empty result may have
// no meta columns at all.
std::optional<DealtTracks> dealTracks(std::vector<std::vector<double>>& tracks, std::size_t metaCount,
                                      std::uint64_t rows, const ColumnClasses& classes,
                                      MXml::DeserializationContext& context)
{
    // For example, 2 meta columns with 5 rows are refused and 0 meta columns with 0 rows pass. A
    // table with fewer tracks than meta columns is refused whatever the rows.
    if ((metaCount < 3 && rows != 0) || tracks.size() < metaCount) {
        context.reportError(
            "AC <dataset> does not contain the expected meta data columns (frequency, periods, time): found "
            + std::to_string(metaCount) + " declared and " + std::to_string(tracks.size()) + " parsed");
        return std::nullopt;
    }
    TrackDealer dealer(tracks);
    DealtTracks dealt;
    // Meta tracks come first, then each kind in the writer's order. Tracks left after the
    // potentiostats are dealt to no object.
    dealt.meta = dealer.take(metaCount);
    if (!dealer.deal(classes.paths, classes.pathTags, dealt.paths, context)
        || !dealer.deal(classes.impedances, classes.impedanceTags, dealt.impedances, context)
        || !dealer.deal(classes.asyncPaths, classes.asyncPathTags, dealt.asyncPaths, context)
        || !dealer.deal(classes.potentiostats, classes.potentiostatTags, dealt.potentiostats, context)) {
        return std::nullopt;
    }
    return dealt;
}

// One wave list per sync path, from the wave tables matched to the paths by
// position.
std::optional<EisColumnGroups> readWaveTables(const std::vector<const tinyxml2::XMLElement*>& tables,
                                              std::uint64_t rows, const ColumnClasses& classes,
                                              MXml::DeserializationContext& context)
{
    // Wave tables are matched to sync paths by position alone, so the two counts must agree
    // exactly: a file with sync paths but no wave tables is refused.
    if (tables.size() != classes.paths.size()) {
        context.reportError("AC <dataset> declares " + std::to_string(classes.paths.size()) + " sync paths but carries "
                            + std::to_string(tables.size()) + " wave tables");
        return std::nullopt;
    }
    EisColumnGroups waves(classes.paths.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (!readWaveTable(tables[i], i, rows, classes, context, waves[i])) {
            return std::nullopt;
        }
    }
    return waves;
}

} // namespace

std::shared_ptr<EisDataset> EisDataset::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                            MXml::DeserializationContext& context)
{
    std::string type = attributeText(element, "job-type");
    std::string shortType = attributeText(element, "job-type-short");

    const tinyxml2::XMLElement* configuration = element->FirstChildElement("configuration");
    const tinyxml2::XMLElement* structure = element->FirstChildElement("data-structure");
    if (configuration == nullptr || structure == nullptr) {
        context.reportError("AC <dataset> is missing its <configuration> or <data-structure> element");
        return nullptr;
    }
    DeclaredColumns columns = readDeclaredColumns(structure);
    // The meta columns are the ones without a group key; no column class
    // can claim them.
    std::vector<ColumnHeader> metaColumns = takeColumns(columns.groups, "");

    ColumnClasses classes;
    // Runs after the meta columns are taken out of the groups, so a class keyed "" finds nothing
    // left to claim.
    if (!readColumnClasses(configuration, columns.groups, context, classes)) {
        return nullptr;
    }
    std::optional<Sections> sections = readSections(element, context);
    if (!sections) {
        return nullptr;
    }
    // With no known total, rows becomes the largest uint64 value. The meta check then treats the
    // dataset as having rows, and the wave counts are unbounded.
    const std::uint64_t rows = sections->rows.value_or(std::numeric_limits<std::uint64_t>::max());

    const CsvTables tables = findCsvTables(element);
    if (tables.data == nullptr) {
        context.reportError("AC <dataset> has no <csv type=\"data\"> element");
        return nullptr;
    }
    if (!MXml::csvElementHoldsOnlyText(tables.data)) {
        context.reportError("the <csv type=\"data\"> of the AC <dataset> holds markup that is not text");
        return nullptr;
    }
    std::vector<std::vector<double>> tracks;
    const std::string text = MXml::csvElementText(tables.data);
    // An empty data text skips the parse and leaves no tracks. dealTracks then accepts only a
    // dataset with no meta columns, zero rows and no columns declared by any object.
    if (!text.empty()) {
        // The parse is checked against the count of all declared column elements and the optional
        // row total from the sections.
        auto table = MXml::readDeclaredTable("AC", text, {columns.count, sections->rows}, context);
        if (!table) {
            return nullptr;
        }
        tracks = std::move(*table);
    }
    std::optional<DealtTracks> dealt = dealTracks(tracks, metaColumns.size(), rows, classes, context);
    if (!dealt) {
        return nullptr;
    }
    std::optional<EisColumnGroups> waves = readWaveTables(tables.waves, rows, classes, context);
    if (!waves) {
        return nullptr;
    }

    // Both the header and the dataset take impedances before paths, unlike the dealing order; the
    // waves follow the sync path tracks and the meta tracks come last.
    auto dataset = std::make_shared<EisDataset>(
        LiveDataHeaderEis(std::move(type), std::move(shortType), std::move(metaColumns), std::move(classes.impedances),
                          std::move(classes.paths), std::move(classes.asyncPaths), std::move(classes.potentiostats)),
        std::move(dealt->impedances), std::move(dealt->paths), std::move(*waves), std::move(dealt->asyncPaths),
        std::move(dealt->potentiostats), std::move(dealt->meta), std::move(sections->jobInfo));
    // Included datasets are kept only when the sections hold more than one summary; with one
    // summary, only its job information is used.
    if (sections->summaries.size() > 1) {
        dataset->includedDatasets = std::move(sections->summaries);
    }
    return dataset;
}
