/*
 * Checks that datasets read back equal after the XML exporter and the binary table writers write
 * them. A seeded generator builds DC and impedance datasets with awkward texts and every kind of
 * double. Each dataset goes through bare XML, a standalone XML file, and a binary table wrapped in
 * an MRB snapshot, and is compared through the dataset element the serializer builds in memory.
 * Further tests save measurements that hold empty impedance datasets to disk, and check that
 * datasets whose XML would not read back, or would drop values, are refused with an exact message
 * and leave no new or changed file.
 */
#include "file_test_support.hpp"

#include "support/job_with_id.hpp"
#include "support/xml_print.hpp"

#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset_binary_reader.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset_binary_writer.hpp"
#include "marlek_link_json/jobs/common/jobinfo.hpp"
#include "marlek_link_json/jobs/common/jobinfo_json.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset_binary.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset_binary_reader.hpp"
#include "marlek_link_json/mrb/mrb_importer.hpp"
#include "marlek_link_json/protocol_version.hpp"
#include "marlek_link_json/xml/measurement.hpp"
#include "marlek_link_json/xml/mxml_exporter.hpp"
#include "marlek_link_json/xml/mxml_importer.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <bit>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace file_test;

namespace {

// Random datasets whose texts hold what XML and the text tables treat
// specially, and whose numbers cover every kind of double.
class RandomDatasets {
public:
    // The fixed seed makes every run build the same datasets, so a failing dataset can be
    // reproduced.
    explicit RandomDatasets(std::uint64_t seed) : engine(seed) {}

    // Uniform over 0 to bound - 1 inclusive; every caller passes a bound of at least 1, so
    // below(4) yields 0, 1, 2 or 3.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine); }

    std::string text()
    {
        // Pieces include line breaks, the CDATA end marker, markup characters, entity-like text,
        // the table separator ';' and texts that look like numbers or NaN, so concatenations can
        // form them across piece boundaries.
        static const std::vector<std::string> pieces = {
            "",   "a", "time", "\xC2\xB5"
                               "A",
            "\xCE\xA9", ";", "\r", "\n", "\r\n", "\t", " ", "]]>", "]]", ">", "<", "&", "\"", "'", "&#13;",
            "<![CDATA[", "nan", "-1e5", "x y"};
        std::string result;
        // Between 0 and 3 pieces are joined, so a text can be empty either from no pieces or from
        // picking only the empty piece.
        for (std::size_t n = below(4); n > 0; --n) {
            result += pieces[below(pieces.size())];
        }
        return result;
    }

    double value()
    {
        static const std::vector<double> special = {0.0,
                                                    -0.0,
                                                    std::numeric_limits<double>::quiet_NaN(),
                                                    std::numeric_limits<double>::infinity(),
                                                    -std::numeric_limits<double>::infinity(),
                                                    std::numeric_limits<double>::denorm_min(),
                                                    std::numeric_limits<double>::max(),
                                                    std::numeric_limits<double>::min(),
                                                    -934.3173604624975,
                                                    0.1};
        // Each of the three sources has equal chance: a listed special value, a raw 64-bit
        // pattern, or a uniform value in [-1000, 1000).
        switch (below(3)) {
        case 0:
            return special[below(special.size())];
        case 1:
            // Reinterpreting raw engine bits reaches every double, including NaNs with any sign
            // and payload, subnormals and infinities; this is why equal elements only prove
            // equality up to NaN payloads.
            return std::bit_cast<double>(static_cast<std::uint64_t>(engine()));
        default:
            return std::uniform_real_distribution<double>(-1e3, 1e3)(engine);
        }
    }

    // Calibration coefficients are finite: the JSON of a snapshot's header
    // has no text for the others.
    double finiteValue()
    {
        double v = value();
        // Redraws until finite; two of the three sources are almost always finite, so the loop
        // ends quickly.
        while (!std::isfinite(v)) {
            v = value();
        }
        return v;
    }

    // A count of 0 yields an empty vector.
    std::vector<double> values(std::size_t count)
    {
        std::vector<double> result(count);
        for (double& v : result) {
            v = value();
        }
        return result;
    }

    // tracks(c, r) is c columns of r values each; tracks(3, 0) gives three empty columns,
    // tracks(0, r) an empty outer vector.
    std::vector<std::vector<double>> tracks(std::size_t columns, std::size_t rows)
    {
        std::vector<std::vector<double>> result;
        for (std::size_t c = 0; c < columns; ++c) {
            result.push_back(values(rows));
        }
        return result;
    }

    JobInfo jobInfo()
    {
        // Id, creation text and type are all random texts and can be empty.
        JobInfo info = jobWithId(text());
        info.created = text();
        info.type = text();
        return info;
    }

    std::vector<ColumnHeader> columns(std::size_t count, const std::string& urn)
    {
        std::vector<ColumnHeader> result;
        for (std::size_t c = 0; c < count; ++c) {
            // When urn is empty each column draws its own random third argument; otherwise every
            // column carries the given key, tying it to its group.
            result.emplace_back(text(), text(), urn.empty() ? text() : urn);
        }
        return result;
    }

    // One column with an empty name is the table's most delicate header.
    DcDataset dc()
    {
        // A quarter of datasets get exactly one column; the rest get 0 to 4. With no columns the
        // row count is forced to 0.
        const std::size_t columnCount = below(4) == 0 ? 1 : below(5);
        const std::size_t rows = columnCount == 0 ? 0 : below(5);
        LiveDataHeader header(text(), text(), columns(columnCount, ""));
        DcDataset dataset(header, jobInfo(), tracks(columnCount, rows));
        // Only datasets with columns can get an appended part: a second dataset under the same
        // header with 0 to 2 rows, passed with a random double.
        if (columnCount != 0 && below(4) == 0) {
            dataset.append(DcDataset(header, jobInfo(), tracks(columnCount, below(3))), value());
        }
        return dataset;
    }

    // Group keys are distinct and not empty, as the workstation's URIs are:
    // the format tells objects apart by them.
    EisDataset eis()
    {
        // One in eight impedance datasets is default-constructed, covering the empty dataset in
        // every round trip.
        if (below(8) == 0) {
            return EisDataset();
        }
        const std::size_t rows = below(5);
        // Never more waves than rows, since a sync path with more waves than rows is refused (see
        // WhatWouldNotReadBackIsNotSaved).
        const std::size_t waveCount = rows == 0 ? 0 : below(rows + 1);
        // These three meta columns come first in every generated dataset with rows; a dataset with
        // rows but without them is refused.
        std::vector<ColumnHeader> meta = {ColumnHeader("frequency", "Hz", ""), ColumnHeader("periods", "", ""),
                                          ColumnHeader("time", "s", "")};
        std::vector<std::vector<double>> metaTracks = tracks(3, rows);
        std::vector<std::size_t> waveSizes;
        for (std::size_t w = 0; w < waveCount; ++w) {
            // Each wave holds 0 to 3 values.
            waveSizes.push_back(below(4));
        }
        if (waveCount != 0) {
            // Rows cycle through the waves: with 4 rows, 2 waves and sizes {3, 1}, wave_id is 0,
            // 1, 0, 1 and wave_size is 3, 1, 3, 1.
            meta.emplace_back("wave_id", "", "");
            meta.emplace_back("wave_size", "", "");
            std::vector<double> ids;
            std::vector<double> sizes;
            for (std::size_t r = 0; r < rows; ++r) {
                ids.push_back(static_cast<double>(r % waveCount));
                sizes.push_back(static_cast<double>(waveSizes[r % waveCount]));
            }
            metaTracks.push_back(ids);
            metaTracks.push_back(sizes);
        }
        // Half the datasets get an extra meta column with a random name and unit, after the fixed
        // and wave columns.
        if (below(2) == 0) {
            meta.emplace_back(text(), text(), "");
            metaTracks.push_back(values(rows));
        }

        std::size_t key = 0;
        // The counter prefix makes every key distinct and never empty, whatever random text
        // follows it.
        auto uri = [&] { return "K" + std::to_string(key++) + ":" + text(); };
        auto polynomial = [&] {
            // Two or three coefficients, all finite.
            std::vector<double> coefficients(2 + below(2));
            for (double& c : coefficients) {
                c = finiteValue();
            }
            return UserPolynomial(coefficients);
        };
        std::vector<PathDataHeader> paths;
        EisColumnTracks pathTracks;
        EisColumnTracks pathWaves;
        // 0 to 2 sync paths, each with 0 to 2 columns keyed by the path's URI and one wave per
        // entry of waveSizes, so all paths share the same wave shapes.
        for (std::size_t n = below(3); n > 0; --n) {
            const std::string u = uri();
            const std::size_t count = below(3);
            paths.emplace_back(u, text(), columns(count, u), polynomial());
            pathTracks.push_back(tracks(count, rows));
            std::vector<std::vector<double>> waves;
            for (std::size_t size : waveSizes) {
                waves.push_back(values(size));
            }
            pathWaves.push_back(waves);
        }
        std::vector<ImpedanceDataHeader> impedances;
        EisColumnTracks impedanceTracks;
        for (std::size_t n = below(3); n > 0; --n) {
            // Numerator and denominator each take a fresh key; the columns carry
            // "numerator/denominator" as their third argument.
            const std::string numerator = uri();
            const std::string denominator = uri();
            const std::size_t count = below(3);
            impedances.emplace_back(numerator, denominator, columns(count, numerator + "/" + denominator), text());
            impedanceTracks.push_back(tracks(count, rows));
        }
        std::vector<PathDataHeader> asyncPaths;
        EisColumnTracks asyncTracks;
        // At most one asynchronous path, and below at most one potentiostat, each with 0 to 2
        // columns.
        for (std::size_t n = below(2); n > 0; --n) {
            const std::string u = uri();
            const std::size_t count = below(3);
            asyncPaths.emplace_back(u, text(), columns(count, u), polynomial());
            asyncTracks.push_back(tracks(count, rows));
        }
        std::vector<PotentiostatDataHeader> potentiostats;
        EisColumnTracks potentiostatTracks;
        for (std::size_t n = below(2); n > 0; --n) {
            const std::string u = uri();
            const std::size_t count = below(3);
            potentiostats.push_back(PotentiostatDataHeader{u, columns(count, u), polynomial()});
            potentiostatTracks.push_back(tracks(count, rows));
        }
        // The header lists meta, impedances, sync paths, async paths and potentiostats, while the
        // dataset takes impedance tracks, sync path tracks, waves, async tracks, potentiostat
        // tracks and then meta tracks; the two orders differ.
        return EisDataset(LiveDataHeaderEis(text(), text(), std::move(meta), std::move(impedances), std::move(paths),
                                            std::move(asyncPaths), std::move(potentiostats)),
                          std::move(impedanceTracks), std::move(pathTracks), std::move(pathWaves),
                          std::move(asyncTracks), std::move(potentiostatTracks), std::move(metaTracks), jobInfo());
    }

private:
    using EisColumnTracks = std::vector<std::vector<std::vector<double>>>;

    // Every draw comes from this one engine, so reordering or adding any call changes every
    // dataset built afterwards for the same seed.
    std::mt19937_64 engine;
};

// The dataset element as the writer produces it in memory, where no text has
// passed through the printer or a parser. Every number is written with 17
// digits, so equal elements mean equal datasets up to NaN payloads.
std::string element(const DataSet& dataset)
{
    tinyxml2::XMLDocument document;
    // No second pointer is given to the serializer; the element is built only in this document.
    MXml::XmlSerializer serializer{&document, nullptr};
    dataset.acceptSerializer(serializer);
    document.InsertEndChild(serializer.element);
    // Both sides of a comparison take this same path, so a difference in the printed text comes
    // from the datasets, not from formatting.
    return print(*serializer.element);
}

void expectSameDataset(const DataSet& original, const std::shared_ptr<MXml::XmlSerializable>& read)
{
    // A fatal assertion here ends only this helper; the calling test goes on with its next checks.
    ASSERT_NE(read, nullptr);
    const auto* dataset = dynamic_cast<const DataSet*>(read.get());
    ASSERT_NE(dataset, nullptr);
    // Checks that both are impedance datasets or neither is, alongside the element comparison.
    EXPECT_EQ(dynamic_cast<const EisDataset*>(dataset) != nullptr, dynamic_cast<const EisDataset*>(&original) != nullptr);
    EXPECT_EQ(element(*dataset), element(original));
}

std::string jsonText(const JobInfo& info)
{
    // Job info is compared through its JSON text.
    return boost::json::serialize(jobInfoToJson(info));
}

std::string snapshot(std::string_view subType, const boost::json::value& header, std::uint64_t rows,
                     const JobInfo& info, const std::string& payload)
{
    // size is the payload length in bytes; the header nests the dataset header, the job info and
    // the row count.
    const boost::json::object metadata{
        {"sub_type", subType},
        {"size", payload.size()},
        {"workstation_info", {{"protocol_version", ProtocolVersion::library()}}},
        {"header", {{"job_data_header", header}, {"job_info", jobInfoToJson(info)}, {"number_of_rows", rows}}}};
    // The metadata ends with one NUL byte before the payload; std::string(1, '\0') is needed
    // because appending a "\0" literal would add nothing.
    return boost::json::serialize(metadata) + std::string(1, '\0') + payload;
}

void expectXmlRoundTrips(const DataSet& dataset, const std::string& comment)
{
    // The random comment goes both to the constructor and to the standalone save; the checks at
    // the end expect it back as the file's comment and as its generator version.
    const MXml::MXmlExporter exporter("round trip", comment, false);
    const auto bare = exporter.serialize(dataset);
    ASSERT_TRUE(bare.has_value());
    const auto fromBare = MXml::MXmlImporter().deserialize(*bare);
    // On failure the message shows the error and the XML text that failed to read.
    ASSERT_TRUE(fromBare.has_value()) << textOf(fromBare.error()) << "\n" << *bare;
    expectSameDataset(dataset, *fromBare);

    // The standalone file text is imported from memory and also carries file information.
    const auto standalone = exporter.serializeAsFileStandalone(dataset, comment);
    ASSERT_TRUE(standalone.has_value());
    const auto fromFile = MXml::MXmlImporter().importFromMemory(*standalone);
    ASSERT_TRUE(fromFile.has_value()) << textOf(fromFile.error()) << "\n" << *standalone;
    expectSameDataset(dataset, fromFile->object);
    EXPECT_EQ(fromFile->file_info.comment, comment);
    EXPECT_EQ(fromFile->file_info.generator_version, comment);
}

void expectDcTableRoundTrips(const DcDataset& dataset)
{
    const auto table = dcDatasetToBinary(dataset);
    ASSERT_TRUE(table.has_value());
    LiveDataHeader header = dataset.getHeader();
    // The table is read back with the original header and a copy of its job info, then written
    // again; equal bytes show the round trip without needing dataset equality.
    const DcDataset fromTable = dcDatasetFromBinary(*table, std::move(header), JobInfo(dataset.getJobInfo()));
    EXPECT_EQ(dcDatasetToBinary(fromTable), table);

    // The DC snapshot passes 0 as number_of_rows, yet the import is expected to give back the same
    // table, header and job info.
    const auto imported = MrbImporter().importFromMemory(
        snapshot("DATASET_DC", boost::json::value_from(dataset.getHeader()), 0, dataset.getJobInfo(), *table));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    const auto* fromSnapshot = dynamic_cast<const DcDataset*>(imported->get());
    ASSERT_NE(fromSnapshot, nullptr);
    EXPECT_EQ(dcDatasetToBinary(*fromSnapshot), table);
    EXPECT_EQ(boost::json::serialize(boost::json::value_from(fromSnapshot->getHeader())),
              boost::json::serialize(boost::json::value_from(dataset.getHeader())));
    EXPECT_EQ(jsonText(fromSnapshot->getJobInfo()), jsonText(dataset.getJobInfo()));
}

void expectEisTableRoundTrips(const EisDataset& dataset)
{
    // The impedance table result carries its own header, row count and data; the snapshot is built
    // from these, not from the dataset's header.
    const auto table = eisDatasetToBinary(dataset);
    ASSERT_TRUE(table.has_value());
    const std::string header = boost::json::serialize(boost::json::value_from(table->header));
    const auto imported = MrbImporter().importFromMemory(snapshot("DATASET_AC", boost::json::value_from(table->header),
                                                                  table->number_of_rows, dataset.getJobInfo(),
                                                                  table->data));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    const auto* fromSnapshot = dynamic_cast<const EisDataset*>(imported->get());
    ASSERT_NE(fromSnapshot, nullptr);
    // Writing the imported dataset again must reproduce data, row count and header JSON exactly.
    const auto again = eisDatasetToBinary(*fromSnapshot);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->data, table->data);
    EXPECT_EQ(again->number_of_rows, table->number_of_rows);
    EXPECT_EQ(boost::json::serialize(boost::json::value_from(again->header)), header);
    EXPECT_EQ(jsonText(fromSnapshot->getJobInfo()), jsonText(dataset.getJobInfo()));
}

TEST(DatasetRoundTrip, EveryWrittenDatasetReadsBackEqual)
{
    // 200 iterations, each drawing a DC dataset, a comment, an impedance dataset and another
    // comment in that order.
    RandomDatasets random(20261211);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("dataset pair " + std::to_string(i));
        const DcDataset dc = random.dc();
        expectXmlRoundTrips(dc, random.text());
        expectDcTableRoundTrips(dc);
        const EisDataset eis = random.eis();
        expectXmlRoundTrips(eis, random.text());
        expectEisTableRoundTrips(eis);
        // Any failure, fatal or not, stops the loop so one bad dataset does not flood the output
        // with later pairs.
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(DatasetRoundTrip, MeasurementsWithEmptyDatasetsSaveAndImport)
{
    // Each measurement holds 0 to 3 DC datasets, an empty impedance dataset and a random one,
    // which itself may be empty.
    RandomDatasets random(7);
    TemporaryFolder folder;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("measurement " + std::to_string(i));
        MXml::Measurement measurement;
        for (std::size_t n = random.below(4); n > 0; --n) {
            measurement.appendDataset(std::make_shared<DcDataset>(random.dc()));
        }
        measurement.appendDataset(std::make_shared<EisDataset>());
        measurement.appendDataset(std::make_shared<EisDataset>(random.eis()));
        // Files go into a temporary folder under distinct names.
        const auto path = folder / ("measurement" + std::to_string(i) + ".xml");
        const ErrorObject saved = MXml::MXmlExporter().saveAsFileStandalone(measurement, path, random.text());
        ASSERT_EQ(saved.getErrorCodeEnum(), ErrorCodeEnum::NONE) << textOf(saved);

        const auto imported = MXml::MXmlImporter().importFromFile(path);
        ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
        const auto* read = dynamic_cast<const MXml::Measurement*>(imported->object.get());
        ASSERT_NE(read, nullptr);
        // Datasets are compared by position, so the import must keep both their number and their
        // order.
        ASSERT_EQ(read->getDatasets().size(), measurement.getDatasets().size());
        for (std::size_t d = 0; d < read->getDatasets().size(); ++d) {
            expectSameDataset(*measurement.getDatasets()[d], read->getDatasets()[d]);
        }
    }
}

// Impedance datasets of two rows whose element the reader would refuse or
// read as another dataset.
EisDataset unreadable(std::vector<ColumnHeader> meta, std::vector<PathDataHeader> paths,
                      std::vector<std::vector<std::vector<double>>> waves)
{
    // Each path gets one two-value track per declared column and each meta column two values, so
    // the dataset has two rows; impedances, async paths and potentiostats stay empty.
    std::vector<std::vector<std::vector<double>>> pathTracks;
    for (const PathDataHeader& path : paths) {
        pathTracks.emplace_back(path.getColumns().size(), std::vector<double>{1.0, 2.0});
    }
    std::vector<std::vector<double>> metaTracks(meta.size(), std::vector<double>{1.0, 2.0});
    // Dataset arguments follow the order noted in eis(): impedance tracks, path tracks, waves,
    // async tracks, potentiostat tracks, meta tracks.
    return EisDataset(LiveDataHeaderEis("EIS", "EIS", std::move(meta), {}, std::move(paths), {}, {}), {},
                      std::move(pathTracks), std::move(waves), {}, {}, std::move(metaTracks), jobWithId("job"));
}

TEST(DatasetRoundTrip, WhatWouldNotReadBackIsNotSaved)
{
    const std::vector<ColumnHeader> meta = {ColumnHeader("frequency", "Hz", ""), ColumnHeader("periods", "", ""),
                                            ColumnHeader("time", "s", "")};
    // All columns of a path carry the path's URI as their third argument, and the polynomial is
    // default-built.
    auto path = [](const std::string& uri, std::size_t columns) {
        return PathDataHeader(uri, "p", std::vector<ColumnHeader>(columns, ColumnHeader("dc", "V", uri)),
                              UserPolynomial());
    };
    struct Case {
        const char* name;
        EisDataset dataset;
        std::string problem;
    };
    // SharedUriFirstWithoutColumns is refused, while the reverse order, a column-less class after
    // a used key, is accepted at the end of this test.
    const std::vector<Case> cases = {
        {"TwoMetaColumns", unreadable({meta[0], meta[1]}, {}, {}),
         "an impedance dataset with rows needs the meta columns frequency, periods and time"},
        {"EmptyPathUri", unreadable(meta, {path("", 1)}, {{}}),
         "a column class has the empty group key of the meta columns"},
        {"SharedUri", unreadable(meta, {path("U", 1), path("U", 1)}, {{}, {}}),
         "two column classes share the group key 'U'"},
        {"SharedUriFirstWithoutColumns", unreadable(meta, {path("U", 0), path("U", 1)}, {{}, {}}),
         "two column classes share the group key 'U'"},
        {"MoreWavesThanRows", unreadable(meta, {path("U", 1)}, {{{1.0}, {2.0}, {3.0}}}),
         "sync path 0 has more waves than the dataset has rows"},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every refusal starts with this prefix, followed by the case's problem.
        const std::string expected = "resource content invalid: the object would not read back from its XML: ";
        const MXml::MXmlExporter exporter;
        // Bare serialization and the standalone file are refused with the same message.
        const auto bare = exporter.serialize(c.dataset);
        ASSERT_FALSE(bare.has_value());
        EXPECT_EQ(bare.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        EXPECT_EQ(textOf(bare.error()), expected + c.problem);
        const auto standalone = exporter.serializeAsFileStandalone(c.dataset, "");
        ASSERT_FALSE(standalone.has_value());
        EXPECT_EQ(textOf(standalone.error()), expected + c.problem);

        MXml::Measurement measurement;
        // The empty dataset sits at index 0, so the bad dataset is reported as "dataset #1".
        measurement.appendDataset(std::make_shared<EisDataset>());
        measurement.appendDataset(std::make_shared<EisDataset>(c.dataset));
        const auto file = folder / (std::string(c.name) + ".xml");
        EXPECT_EQ(textOf(exporter.saveAsFileStandalone(measurement, file, "")), expected + "dataset #1: " + c.problem);
        // A refused save must not leave a file behind.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A later class without columns under a used key takes nothing away.
    EXPECT_TRUE(MXml::MXmlExporter().serialize(unreadable(meta, {path("U", 1), path("U", 0)}, {{}, {}})).has_value());
}

using Objects = std::vector<std::vector<std::vector<double>>>;
using Tracks = std::vector<std::vector<double>>;

// What an impedance dataset holds beside its header; by default one sync
// path, one impedance, one asynchronous path and one potentiostat of one
// column each, and two rows.
struct EisParts {
    std::vector<ColumnHeader> metaColumns = {ColumnHeader("frequency", "Hz", ""), ColumnHeader("periods", "", ""),
                                             ColumnHeader("time", "s", "")};
    // Three meta tracks of two values: the dataset has two rows.
    Tracks meta = Tracks(3, {1.0, 2.0});
    Objects paths = {{{1.0, 2.0}}};
    // One sync path with no waves.
    Objects waves = {{}};
    Objects impedances = {{{1.0, 2.0}}};
    Objects asyncPaths = {{{1.0, 2.0}}};
    Objects potentiostats = {{{1.0, 2.0}}};

    // Callable only on an rvalue, since it moves the members out; eisWith calls it as
    // std::move(parts).build().
    EisDataset build() &&
    {
        // Every object has one column; the impedance, the sync path and the potentiostat share the
        // MAIN:1 prefix, and the sync path key equals the impedance numerator. This default build
        // must save, as the test below asserts.
        const std::vector<ColumnHeader> one = {ColumnHeader("dc", "V", "")};
        PotentiostatDataHeader potentiostat{"MAIN:1:POT", one, UserPolynomial()};
        LiveDataHeaderEis header("EIS", "EIS", std::move(metaColumns),
                                 {ImpedanceDataHeader("MAIN:1:U", "MAIN:1:I", one, "")},
                                 {PathDataHeader("MAIN:1:U", "voltage", one, UserPolynomial())},
                                 {PathDataHeader("MAIN:1:T", "temperature", one, UserPolynomial())}, {potentiostat});
        return EisDataset(std::move(header), std::move(impedances), std::move(paths), std::move(waves),
                          std::move(asyncPaths), std::move(potentiostats), std::move(meta), jobWithId("job"));
    }
};

template <typename Change>
std::shared_ptr<DataSet> eisWith(Change change)
{
    EisParts parts;
    // The lambda edits the defaults before building, so each case states only its change.
    change(parts);
    return std::make_shared<EisDataset>(std::move(parts).build());
}

std::shared_ptr<DataSet> dcWith(std::size_t columns, Tracks tracks)
{
    // All columns are identical "time" columns; the tracks are used as given, so their count can
    // differ from the columns.
    return std::make_shared<DcDataset>(
        LiveDataHeader("CV", "CV", std::vector<ColumnHeader>(columns, ColumnHeader("time", "s", ""))),
        jobWithId("job"), std::move(tracks));
}

// The writer writes the header's columns, row by row: a value anywhere else
// would be lost without a word, so the save is refused and an earlier file
// keeps its content.
TEST(DatasetRoundTrip, ValuesASaveWouldDropAreNotSaved)
{
    struct Case {
        const char* name;
        std::shared_ptr<DataSet> dataset;
        std::string problem;
    };
    // Worked example for DcTrackLongerThanTrackZero: track 0 holds one value, so the dataset has 1
    // row, and track 1 with 2 values overflows it; for MetaWithoutColumns, no meta columns give 0
    // rows while the sync path still holds 2 values.
    const std::vector<Case> cases = {
        // A snapshot header whose "meta" lost its columns: no rows, but the
        // other tracks hold values.
        {"MetaWithoutColumns", eisWith([](EisParts& p) {
             p.metaColumns.clear();
             p.meta.clear();
         }),
         "sync path 0 column 0 holds 2 values, but the dataset has only 0 rows"},
        {"MetaTrackLongerThanTheRows", eisWith([](EisParts& p) { p.meta[2].push_back(3.0); }),
         "meta column 2 holds 3 values, but the dataset has only 2 rows"},
        {"MetaTrackTheHeaderDoesNotDeclare", eisWith([](EisParts& p) { p.meta.push_back({1.0, 2.0}); }),
         "meta holds values in column 3, which its header does not declare"},
        {"ImpedanceTrackLongerThanTheRows", eisWith([](EisParts& p) { p.impedances[0][0].push_back(3.0); }),
         "impedance 0 column 0 holds 3 values, but the dataset has only 2 rows"},
        {"PathColumnTheHeaderDoesNotDeclare", eisWith([](EisParts& p) { p.paths[0].push_back({1.0}); }),
         "sync path 0 holds values in column 1, which its header does not declare"},
        {"AsyncPathTheHeaderDoesNotDeclare", eisWith([](EisParts& p) { p.asyncPaths.push_back({{1.0}}); }),
         "async path 1 holds values in column 0, which its header does not declare"},
        {"PotentiostatTrackLongerThanTheRows", eisWith([](EisParts& p) { p.potentiostats[0][0].push_back(3.0); }),
         "potentiostat 0 column 0 holds 3 values, but the dataset has only 2 rows"},
        {"WavesOfAPathTheHeaderDoesNotDeclare", eisWith([](EisParts& p) { p.waves.push_back({{1.0}}); }),
         "sync path 1 holds waves, but the header declares only 1 sync paths"},
        {"DcTrackBeyondTheColumns", dcWith(1, {{1.0}, {2.0}}),
         "track 1 holds values, but the header declares only 1 columns"},
        {"DcValuesWithoutColumns", dcWith(0, {{1.0}}), "track 0 holds values, but the header declares only 0 columns"},
        {"DcTrackLongerThanTrackZero", dcWith(2, {{1.0}, {1.0, 2.0}}),
         "track 1 holds 2 values, but the dataset has only 1 rows"},
    };
    TemporaryFolder folder;
    const auto file = folder / "earlier.xml";
    const MXml::MXmlExporter exporter;
    // The earlier file is a valid save of the default build, so any later change to its bytes
    // would come from a refused save.
    ASSERT_EQ(exporter.saveAsFileStandalone(std::make_shared<EisDataset>(EisParts().build()), file, ""), ErrorObject());
    const std::string earlier = readFile(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorObject refused = exporter.saveAsFileStandalone(c.dataset, file, "");
        EXPECT_EQ(refused.getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        EXPECT_EQ(textOf(refused),
                  "resource content invalid: the object would not read back from its XML: " + c.problem);
        // Compared inside EXPECT_TRUE so a mismatch prints a short note instead of both file
        // texts.
        EXPECT_TRUE(readFile(file) == earlier) << "the earlier file changed";
    }
    // Tracks shorter than the rows lose nothing: the missing values are
    // written as such.
    EXPECT_TRUE(exporter.serialize(*eisWith([](EisParts& p) { p.paths[0][0].pop_back(); })).has_value());
    // Track 0 holds 2 values, giving 2 rows; track 1's single value leaves its second row missing,
    // which is accepted.
    EXPECT_TRUE(exporter.serialize(*dcWith(2, {{1.0, 2.0}, {1.0}})).has_value());
}

} // namespace
