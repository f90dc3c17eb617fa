/*
 * Tests the snapshot importer, whose input is a JSON metadata object, then one zero byte, then a
 * payload of raw doubles. The helpers build DC and EIS snapshots from typed headers serialized
 * with boost::json, and each test edits the metadata object before joining it to a payload. The
 * tests cover the datasets produced and the payload layout chosen by protocol version. They also
 * check the order in which faults are found and the texts reported, that counts stated in the
 * metadata never outgrow the payload, and reading only the file information from at most the first
 * 64 KiB of a file.
 */
#include "file_test_support.hpp"

#include "marlek_json_common/json_common/configuration/user_polynomial_json.hpp"
#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_link_json/jobs/ac/dataset/eis_dataset.hpp"
#include "marlek_link_json/jobs/dc/dataset/dc_dataset.hpp"
#include "marlek_link_json/mrb/mrb_importer.hpp"
#include "marlek_link_json/protocol_version.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

using namespace file_test;

namespace {

// Appends the bytes of each double in the host's byte order, eight per value. Four values make the
// 32-byte payload that the size checks below refer to.
std::string doubles(std::initializer_list<double> values)
{
    std::string bytes;
    for (double value : values) {
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.append(raw, sizeof raw);
    }
    return bytes;
}

// The zero byte is built as std::string(1, '\0') because a "\0" literal would add nothing when
// concatenated. The payload follows the separator unchanged.
std::string snapshot(const boost::json::object& metadata, std::string_view payload)
{
    return boost::json::serialize(metadata) + std::string(1, '\0') + std::string(payload);
}

// The same header feeds both the metadata and the comparison of the imported header's columns, so
// the two sides stay in step.
LiveDataHeader dcHeader()
{
    return LiveDataHeader("Cyclic Voltammetry", "CV",
                          {ColumnHeader("time", "s", "MAIN:1:TIME"), ColumnHeader("voltage", "V", "MAIN:1:POT")});
}

// Two rows: time 0, 1 and voltage 0.5, -0.25, column after column.
const std::string DC_PAYLOAD = doubles({0.0, 1.0, 0.5, -0.25});

// The version parameter lets a test state an older or a newer workstation. "size" is taken from
// the payload (32 bytes), so a truncated payload with this metadata is refused for a size
// mismatch.
boost::json::object dcMetadata(std::uint64_t protocolVersion = ProtocolVersion::library())
{
    return {
        {"name", "cv run"},
        {"sub_type", "DATASET_DC"},
        {"size", DC_PAYLOAD.size()},
        {"workstation_info", {{"protocol_version", protocolVersion}, {"serial_number", "TQ5-0001"}}},
        {"header",
         {{"job_data_header", boost::json::value_from(dcHeader())},
          {"job_info", {{"job_id", "job-dc-1"}, {"status", "FINISHED"}}}}},
    };
}

// One row with frequency, wave id and wave size, one synchronous path with a
// dc value, and four wave samples. Workstations of protocol version 10 and up
// store each wave once, sized by the row's wave size (here 2 samples);
// older ones store one wave per row filling the rest of the table.
LiveDataHeaderEis eisHeader()
{
    return LiveDataHeaderEis(
        "Electrochemical Impedance Spectroscopy", "EIS",
        {ColumnHeader("frequency", "Hz", ""), ColumnHeader("wave_id", "", ""), ColumnHeader("wave_size", "", "")},
        {ImpedanceDataHeader("MAIN:1:U", "MAIN:1:I", {ColumnHeader("|impedance|", "Ohm", "")}, "")},
        {PathDataHeader("MAIN:1:U", "voltage", {ColumnHeader("dc", "V", "")}, UserPolynomial())}, {}, {});
}

// The first five values fill the single row: the three meta columns, one impedance column and the
// path's dc column. The last four are wave samples. The wave is therefore {1, 2} when sized by the
// row's wave size of 2, or {1, 2, 3, 4} when it takes the rest of the table.
const std::string EIS_PAYLOAD = doubles({1000.0, 0.0, 2.0, 42.0, 0.5, 1.0, 2.0, 3.0, 4.0});

// There is no "size", so any payload length is accepted. There is no "job_info", so the dataset
// keeps a default JobInfo.
boost::json::object eisMetadata()
{
    return {
        {"sub_type", "DATASET_AC"},
        {"workstation_info", {{"protocol_version", ProtocolVersion::library()}}},
        {"header", {{"job_data_header", boost::json::value_from(eisHeader())}, {"number_of_rows", 1}}},
    };
}

// Checks both the code and the full text, which is the code's fixed prefix followed by the given
// detail.
void expectContentInvalid(const ErrorObject& error, const std::string& text)
{
    EXPECT_EQ(error.getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID) << textOf(error);
    EXPECT_EQ(textOf(error), "resource content invalid: " + text);
}

} // namespace

// The payload is read column after column, so the four values split into a time track {0, 1} and a
// voltage track {0.5, -0.25}.
TEST(MrbImporter, ImportsADcSnapshotWithItsJobInformation)
{
    const auto imported = MrbImporter().importFromMemory(snapshot(dcMetadata(), DC_PAYLOAD));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    const auto dc = std::dynamic_pointer_cast<DcDataset>(*imported);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->getTracks(), (std::vector<std::vector<double>>{{0.0, 1.0}, {0.5, -0.25}}));
    EXPECT_EQ(dc->getHeader().getColumns(), dcHeader().getColumns());
    EXPECT_EQ(dc->getJobInfo().jobId, "job-dc-1");
}

TEST(MrbImporter, ImportsAnEisSnapshotInTheLayoutOfItsProtocolVersion)
{
    const auto imported = MrbImporter().importFromMemory(snapshot(eisMetadata(), EIS_PAYLOAD));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    const auto eis = std::dynamic_pointer_cast<EisDataset>(*imported);
    ASSERT_NE(eis, nullptr);
    EXPECT_EQ(eis->getRowCount(), 1u);
    EXPECT_EQ(eis->getFrequencies(), (std::vector<double>{1000.0}));
    EXPECT_EQ(eis->getPathWaves(0), (std::vector<std::vector<double>>{{1.0, 2.0}}));
    // The metadata has no job_info, so the job id must equal that of a default JobInfo.
    EXPECT_EQ(eis->getJobInfo().jobId, JobInfo().jobId);

    // Only the stated version changes, to 9, and the same bytes are read differently: the wave now
    // takes all four remaining samples instead of the two given by the wave size.
    auto older = eisMetadata();
    older["workstation_info"].as_object()["protocol_version"] = 9;
    const auto old = MrbImporter().importFromMemory(snapshot(older, EIS_PAYLOAD));
    ASSERT_TRUE(old.has_value()) << textOf(old.error());
    EXPECT_EQ(std::dynamic_pointer_cast<EisDataset>(*old)->getPathWaves(0),
              (std::vector<std::vector<double>>{{1.0, 2.0, 3.0, 4.0}}));
}

TEST(MrbImporter, MetadataNumbersReadBackExactly)
{
    // Coefficients that the default conversion of the JSON library reads one
    // unit in the last place off.
    const std::vector<double> coefficients{-934.3173604624975, 0.1, 2.2250738585072014e-308, 1.7976931348623157e308,
                                           5e-324, 9007199254740993.0, -1.2345678901234567e-5};
    // The list holds the smallest normal, the largest finite and the smallest subnormal double.
    // The literal 9007199254740993.0 cannot be represented exactly and already rounds to 2^53 at
    // compile time.
    boost::json::object metadata = eisMetadata();
    // The polynomial goes on the first entry of the serialized header's "paths" array. at(0)
    // throws on an empty array, which eisHeader rules out by giving one path.
    boost::json::value& path = metadata["header"].as_object()["job_data_header"].as_object()["paths"].as_array().at(0);
    path.as_object()["polynomial"] = boost::json::value_from(UserPolynomial(coefficients));

    const auto imported = MrbImporter().importFromMemory(snapshot(metadata, EIS_PAYLOAD));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    const auto& eis = dynamic_cast<const EisDataset&>(**imported);
    const std::vector<double>& read = eis.getPathsDataHeaders().at(0).getPolynomial().coefficients;
    ASSERT_EQ(read.size(), coefficients.size());
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        // Comparing bit patterns rather than values also separates signed zeros. A coefficient
        // therefore counts as read back only if every bit survives the round trip through the JSON
        // text.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i]), std::bit_cast<std::uint64_t>(coefficients[i]))
            << coefficients[i];
    }
}

TEST(MrbImporter, ChecksTheProtocolVersionUnlessTold)
{
    const std::uint64_t library = ProtocolVersion::library();
    // Every version up to the library's own is accepted, 0 included; only a newer one is refused.
    for (const std::uint64_t version : {std::uint64_t{0}, library - 1, library}) {
        EXPECT_TRUE(MrbImporter().importFromMemory(snapshot(dcMetadata(version), DC_PAYLOAD)).has_value()) << version;
    }

    const auto newer = MrbImporter().importFromMemory(snapshot(dcMetadata(library + 1), DC_PAYLOAD));
    ASSERT_FALSE(newer.has_value());
    EXPECT_EQ(newer.error(), ErrorObject(ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, "protocol version mismatch"));
    // Passing true to the constructor works like setIgnoreProtocolVersionMismatch(true) below: the
    // mismatch is no longer an error.
    EXPECT_TRUE(MrbImporter(true).importFromMemory(snapshot(dcMetadata(library + 1), DC_PAYLOAD)).has_value());

    auto anonymous = dcMetadata();
    anonymous.erase("workstation_info");
    const auto refused = MrbImporter().importFromMemory(snapshot(anonymous, DC_PAYLOAD));
    ASSERT_FALSE(refused.has_value());
    // Without workstation_info the version cannot be compared. This case is refused, not assumed
    // to match.
    expectContentInvalid(refused.error(), "missing workstation_info: cannot verify the protocol version");

    MrbImporter lenient;
    lenient.setIgnoreProtocolVersionMismatch(true);
    EXPECT_TRUE(lenient.getIgnoreProtocolVersionMismatch());
    EXPECT_TRUE(lenient.importFromMemory(snapshot(anonymous, DC_PAYLOAD)).has_value());

    // Without a stated version the reader assumes the library's own layout.
    auto eis = eisMetadata();
    eis.erase("workstation_info");
    // This snapshot has no "size", and the lenient importer skips the version check. The layout
    // therefore follows the library's version, which gives two wave samples as in the first EIS
    // test.
    const auto assumed = lenient.importFromMemory(snapshot(eis, EIS_PAYLOAD));
    ASSERT_TRUE(assumed.has_value());
    EXPECT_EQ(std::dynamic_pointer_cast<EisDataset>(*assumed)->getPathWaves(0),
              (std::vector<std::vector<double>>{{1.0, 2.0}}));
}

// Each case is a whole snapshot whose fields checked before its fault are valid, so its error
// shows which check runs first. For example, "size one too large, newer protocol" holds a size of
// 33 against 32 payload bytes and also version 999. The size error wins, so the size is checked
// before the version. Likewise, "newer protocol before a missing header" shows that the version is
// checked before the header.
TEST(MrbImporter, RefusesFaultySnapshotsWithTheFirstFaultInCheckOrder)
{
    const std::string library = std::to_string(ProtocolVersion::library());
    const std::string header = boost::json::serialize(boost::json::value_from(dcHeader()));
    const std::string payload = DC_PAYLOAD;
    struct Case {
        const char* what;
        std::string content;
        ErrorCodeEnum code;
        std::string text;
    };
    // Wraps the given fields in braces and appends the separator and the 32-byte DC payload. Cases
    // that state no "size" therefore pass the size check.
    const auto meta = [&](std::string fields) { return "{" + fields + "}" + std::string(1, '\0') + payload; };
    // ws and hdr are valid fragments, put ahead of a later fault so that the version and header
    // checks pass.
    const std::string ws = R"("workstation_info":{"protocol_version":)" + library + "}";
    const std::string hdr = R"("header":{"job_data_header":)" + header + "}";
    // In "separator first" the metadata before the zero byte is empty. "too deep" nests 40 arrays
    // and is expected to fail as malformed. In "version not a number", a version given as a string
    // is reported as missing.
    const Case cases[] = {
        {"no separator", R"({"sub_type":"DATASET_DC"})", ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: missing metadata/payload separator (0x00): not a valid 'With Metadata' (.mrb) "
         "file"},
        {"separator first", std::string(1, '\0') + payload, ErrorCodeEnum::JSON_MALFORMED, ""},
        {"metadata not an object", "[1,2]" + std::string(1, '\0'), ErrorCodeEnum::JSON_OBJECT_EXPECTED,
         "json object expected"},
        {"too deep", std::string(40, '[') + std::string(40, ']') + std::string(1, '\0'), ErrorCodeEnum::JSON_MALFORMED,
         ""},
        {"size one too large, newer protocol", meta(R"("size":33,"workstation_info":{"protocol_version":999})"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: payload size 32 does not match the declared size 33"},
        {"negative size", meta(R"("size":-32)"), ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: 'size' is not an unsigned 64-bit integer"},
        {"fractional size", meta(R"("size":32.5)"), ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: 'size' is not an unsigned 64-bit integer"},
        {"version not a number", meta(R"("workstation_info":{"protocol_version":"12"})"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: missing workstation_info.protocol_version: cannot verify the protocol version"},
        {"version beyond 64 bits", meta(R"("workstation_info":{"protocol_version":1e30})"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: 'protocol_version' is not an unsigned 64-bit integer"},
        {"newer protocol before a missing header", meta(R"("workstation_info":{"protocol_version":999})"),
         ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, "protocol version mismatch"},
        {"no header", meta(ws + R"(,"sub_type":"DATASET_DC")"), ErrorCodeEnum::JSON_MALFORMED,
         "json malformed: resource metadata 'header' is missing or not an object"},
        {"no data header", meta(ws + R"(,"header":{"job_info":{}})"), ErrorCodeEnum::JSON_MALFORMED,
         "json malformed: 'job_data_header' is missing or not an object"},
        {"job metadata not text",
         meta(ws + R"(,"sub_type":"DATASET_DC","header":{"job_data_header":)" + header
              + R"(,"job_info":{"job_id":"j","job_meta":{"k":1}}})"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, ""},
        {"negative row count", meta(ws + R"(,"header":{"number_of_rows":-1,"job_data_header":)" + header + "}"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: 'number_of_rows' is not an unsigned 64-bit integer"},
        {"no sub_type", meta(ws + "," + hdr), ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: 'sub_type' is missing or not a string"},
        {"unknown sub_type", meta(ws + "," + hdr + R"(,"sub_type":"DEFAULT")"), ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
         "resource content invalid: unsupported dataset sub_type 'DEFAULT'"},
        {"data header with a numeric column name",
         meta(ws + R"(,"sub_type":"DATASET_DC","header":{"job_data_header":{"measurement_type":"CV",)"
              + R"("measurement_type_short":"CV","columns":{"dimensions":[1],"units":["V"]}}})"),
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, ""},
    };
    for (const auto& c : cases) {
        const auto result = MrbImporter().importFromMemory(c.content);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().getErrorCodeEnum(), c.code) << c.what << ": " << textOf(result.error());
        // An empty expected text skips the text comparison and checks only the code.
        if (!c.text.empty()) {
            EXPECT_EQ(textOf(result.error()), c.text) << c.what;
        }
    }
}

TEST(MrbImporter, ConversionFaultsNameTheirKey)
{
    auto metadata = dcMetadata();
    // "columns" is replaced by an object the header conversion cannot read. The error text starts
    // with the key's name, and the conversion's own message follows.
    metadata["header"].as_object()["job_data_header"].as_object()["columns"] = {{"dimensions", {1}},
                                                                                {"units", {"V"}}};
    const auto dc = MrbImporter().importFromMemory(snapshot(metadata, DC_PAYLOAD));
    ASSERT_FALSE(dc.has_value());
    EXPECT_TRUE(textOf(dc.error()).starts_with("resource content invalid: 'job_data_header' could not be read: "))
        << textOf(dc.error());

    metadata = dcMetadata();
    // A non-text value inside job_meta makes the job information unreadable, and the fault is
    // reported under 'job_info'.
    metadata["header"].as_object()["job_info"] = {{"job_id", "j"}, {"job_meta", {{"k", 1}}}};
    const auto info = MrbImporter().importFromMemory(snapshot(metadata, DC_PAYLOAD));
    ASSERT_FALSE(info.has_value());
    EXPECT_TRUE(textOf(info.error()).starts_with("resource content invalid: 'job_info' could not be read: "))
        << textOf(info.error());
}

TEST(MrbImporter, ForgedCountsCostNoMemory)
{
    // Without "size" any payload is taken; the counts in the metadata are
    // far beyond what the payload holds and must not size anything.
    auto eis = eisMetadata();
    // A one-row payload cannot hold 2^62 rows; at five values of eight bytes each, their byte
    // count would not even fit in 64 bits. The row count comes out as 1, the number of whole rows
    // the payload holds.
    eis["header"].as_object()["number_of_rows"] = std::uint64_t{1} << 62;
    const auto imported = MrbImporter().importFromMemory(snapshot(eis, EIS_PAYLOAD));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    EXPECT_EQ((*imported)->getRowCount(), 1u);

    auto huge = eisMetadata();
    huge["header"].as_object()["number_of_rows"] = UINT64_MAX;
    // 20 bytes are two and a half doubles, fewer than the five values of one row, so even
    // UINT64_MAX declared rows yield zero rows.
    const auto truncated = MrbImporter().importFromMemory(snapshot(huge, EIS_PAYLOAD.substr(0, 20)));
    ASSERT_TRUE(truncated.has_value()) << textOf(truncated.error());
    EXPECT_EQ((*truncated)->getRowCount(), 0u);

    auto dc = dcMetadata();
    dc.erase("size");
    // 27 bytes hold three whole doubles (24 bytes), which make one row of the two columns. Read
    // column after column with one row, time takes the value at offset 0 and voltage the value at
    // offset 8, giving the tracks {0} and {1}.
    const auto partial = MrbImporter().importFromMemory(snapshot(dc, DC_PAYLOAD.substr(0, 27)));
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(std::dynamic_pointer_cast<DcDataset>(*partial)->getTracks(),
              (std::vector<std::vector<double>>{{0.0}, {1.0}}));

    // With "size" present, the same truncated payload is refused, because 27 differs from the
    // declared 32.
    const auto declared = MrbImporter().importFromMemory(snapshot(dcMetadata(), DC_PAYLOAD.substr(0, 27)));
    ASSERT_FALSE(declared.has_value());
    expectContentInvalid(declared.error(), "payload size 27 does not match the declared size 32");
}

// A "meta" without its "dimensions" or "units" (a misspelt key) reads as no
// meta columns: the impedance and path columns would then be read from the
// place of the meta columns, in a dataset of no rows.
TEST(MrbImporter, RefusesAnImpedanceHeaderWithoutMetaColumnsWhenThereAreRows)
{
    // Each expected text ends with the number of meta columns found, appended per case.
    const std::string refused = "the AC 'job_data_header' does not contain the expected meta data columns "
                                "(frequency, periods, time) in its 'meta': found ";
    struct Case {
        const char* what;
        const char* removed;
        std::uint64_t rows;
        std::string payload;
    };
    // Either declared rows or a non-empty payload is enough for the refusal. Each case removes one
    // key so that the meta reads as zero columns.
    for (const auto& c : {
             Case{"without units", "units", 1, EIS_PAYLOAD},
             Case{"without dimensions", "dimensions", 1, EIS_PAYLOAD},
             Case{"rows declared, no payload", "units", 1, ""},
             Case{"payload, no rows declared", "units", 0, EIS_PAYLOAD},
         }) {
        auto metadata = eisMetadata();
        auto& header = metadata["header"].as_object();
        header["number_of_rows"] = c.rows;
        header["job_data_header"].as_object()["meta"].as_object().erase(c.removed);
        const auto result = MrbImporter().importFromMemory(snapshot(metadata, c.payload));
        ASSERT_FALSE(result.has_value()) << c.what;
        expectContentInvalid(result.error(), refused + "0");
    }

    // Two meta columns are too few as well.
    auto twoColumns = eisMetadata();
    auto& meta = twoColumns["header"].as_object()["job_data_header"].as_object()["meta"].as_object();
    // Dropping the last dimension leaves two meta columns, still fewer than the three required,
    // and the text reports 2.
    meta["dimensions"].as_array().pop_back();
    const auto tooFew = MrbImporter().importFromMemory(snapshot(twoColumns, EIS_PAYLOAD));
    ASSERT_FALSE(tooFew.has_value());
    expectContentInvalid(tooFew.error(), refused + "2");

    // Without rows there is nothing to misread: an empty result imports.
    auto empty = eisMetadata();
    empty["header"].as_object()["number_of_rows"] = 0;
    // An empty meta is accepted with zero rows and an empty payload, since there are no values to
    // place.
    empty["header"].as_object()["job_data_header"].as_object()["meta"] = boost::json::object();
    const auto imported = MrbImporter().importFromMemory(snapshot(empty, ""));
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    EXPECT_EQ((*imported)->getRowCount(), 0u);
}

TEST(MrbImporter, ReadsFileInfoWithoutCheckingThePayloadOrVersion)
{
    auto metadata = dcMetadata(999);
    metadata["header"].as_object()["number_of_rows"] = 7;
    // Only the metadata is read. The 5-byte payload "short" is not compared with the declared size
    // of 32, and version 999 is not refused. The info holds the version, sub_type, row count,
    // declared size and name, in the order of the MrbFileInfo initializer.
    const auto info = MrbImporter().readFileInfoFromMemory(snapshot(metadata, "short"));
    ASSERT_TRUE(info.has_value()) << textOf(info.error());
    EXPECT_EQ(*info, (MrbFileInfo{999, "DATASET_DC", 7, DC_PAYLOAD.size(), "cv run"}));

    // Fields of the wrong type are skipped and keep the defaults of MrbFileInfo. A negative row
    // count, below, is an error instead.
    const auto bare = MrbImporter().readFileInfoFromMemory(R"({"name":5,"size":"x","header":[]})" + std::string(1, '\0'));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(*bare, MrbFileInfo{});

    const auto negative = MrbImporter().readFileInfoFromMemory(R"({"header":{"number_of_rows":-3}})"
                                                                + std::string(1, '\0'));
    ASSERT_FALSE(negative.has_value());
    expectContentInvalid(negative.error(), "'number_of_rows' is not an unsigned 64-bit integer");

    // With no zero byte at all, there is no metadata to read, so the call fails.
    EXPECT_FALSE(MrbImporter().readFileInfoFromMemory(R"({"name":"x"})").has_value());
}

TEST(MrbImporter, ReadsFilesAndReportsFileFaults)
{
    TempFolder folder;
    const auto good = folder / "good.mrb";
    writeFile(good, snapshot(eisMetadata(), EIS_PAYLOAD));
    const auto imported = MrbImporter().importFromFile(good);
    ASSERT_TRUE(imported.has_value()) << textOf(imported.error());
    EXPECT_NE(std::dynamic_pointer_cast<EisDataset>(*imported), nullptr);
    const auto info = MrbImporter().readFileInfo(good);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->sub_type, "DATASET_AC");
    EXPECT_EQ(info->number_of_rows, 1u);

    const auto empty = folder / "empty.mrb";
    writeFile(empty, "");
    const auto missing = folder / "missing.mrb";
    // Each fault is reported the same way by a full import and by readFileInfo. A directory counts
    // as not found, with the system's reason appended.
    for (const auto& [path, code, text] : {
             std::tuple{empty, ErrorCodeEnum::FILE_IS_EMPTY, "file is empty: '" + empty.string() + "'"},
             std::tuple{missing, ErrorCodeEnum::FILE_NOT_FOUND, "file not found: '" + missing.string() + "'"},
             std::tuple{folder.path(), ErrorCodeEnum::FILE_NOT_FOUND,
                        "file not found: '" + folder.path().string() + "': Is a directory"},
         }) {
        for (const auto& error : {MrbImporter().importFromFile(path).error(), MrbImporter().readFileInfo(path).error()}) {
            EXPECT_EQ(error.getErrorCodeEnum(), code) << path;
            EXPECT_EQ(textOf(error), text);
        }
    }
}

TEST(MrbImporter, FileInfoNeedsTheSeparatorWithinTheFirst64KiB)
{
    TempFolder folder;
    auto metadata = dcMetadata();
    // A 70000-character name pushes the zero byte past the first 65536 bytes. The full import
    // still reads the file, while readFileInfo looks no further than that limit.
    metadata["name"] = std::string(70000, 'n');
    const auto path = folder / "long-metadata.mrb";
    writeFile(path, snapshot(metadata, DC_PAYLOAD));

    EXPECT_TRUE(MrbImporter().importFromFile(path).has_value());
    const auto info = MrbImporter().readFileInfo(path);
    ASSERT_FALSE(info.has_value());
    expectContentInvalid(info.error(), "no metadata/payload separator (0x00) within the first 65536 bytes: not a "
                                       "valid 'With Metadata' (.mrb) file");

    const auto shortFile = folder / "short.mrb";
    writeFile(shortFile, R"({"name":"x"})");
    ASSERT_FALSE(MrbImporter().readFileInfo(shortFile).has_value());
    // A file shorter than the limit that has no zero byte gets the same text as a file whose
    // separator lies beyond the limit.
    EXPECT_EQ(textOf(MrbImporter().readFileInfo(shortFile).error()), textOf(info.error()));
}

TEST(MrbImporter, TypeMismatchError)
{
    expectContentInvalid(MrbImporter::makeTypeMismatchError(), "imported dataset type does not match the requested type");
}
