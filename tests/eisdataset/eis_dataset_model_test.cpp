/*
 * Tests EisDataset, which is built by makeEis from a LiveDataHeaderEis plus an EisData of meta,
 * impedance, path, async-path and potentiostat tracks, then answers queries by index, dimension,
 * URI or name. A lookup that finds nothing returns a reference to one of the class's static
 * sentinels (EMPTY_TRACK, INVALID_PATH and the like), so many checks compare addresses rather than
 * values. Path, impedance and potentiostat views are checked by address to refer into the
 * dataset's own tracks, which copies, moves and createHelperObjects must keep true. Other cases
 * cover duplicates, wave ids, polar-to-complex conversion, repeated frequencies and tracks that
 * disagree with their headers.
 */
#include "eis_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace eis_test;

TEST(EisDatasetModel, EmptyDatasetAnswersWithSentinels)
{
    // A default-constructed dataset and one made from an empty header and no data must answer
    // alike; comparing addresses proves the getters hand out the shared sentinels, not fresh empty
    // objects.
    for (const EisDataset& ds : {EisDataset(), makeEis(LiveDataHeaderEis(), {})}) {
        EXPECT_EQ(ds.getRowCount(), 0u);
        EXPECT_EQ(&ds.getFrequencies(), &EisDataset::EMPTY_TRACK);
        EXPECT_EQ(&ds.getMetaColumn(0), &EisDataset::EMPTY_TRACK);
        EXPECT_EQ(&ds.getImpedanceData(), &EisDataset::INVALID_IMPEDANCE_DATA);
        EXPECT_EQ(&ds.getPathData("voltage"), &EisDataset::INVALID_PATH);
        EXPECT_EQ(&ds.getPotentiostatData(), &EisDataset::INVALID_POTENTIOSTAT);
        EXPECT_EQ(&ds.getPathWaves(0), &EisDataset::EMPTY_TRACKWAVE);
        EXPECT_EQ(&ds.getWaveForRow(0, 0), &EisDataset::EMPTY_TRACK);
        // With no wave-id track, a row's wave id falls back to the row index itself, so row 5
        // gives 5 even though the dataset has no rows.
        EXPECT_EQ(ds.getWaveIdForRow(5), 5);
        EXPECT_TRUE(ds.getImpedances(0).empty());
        EXPECT_TRUE(ds.getPathsData().empty());
        EXPECT_TRUE(ds.getImpedancesData().empty());
        EXPECT_TRUE(ds.getPotentiostatsData().empty());
        const DatasetInfo info = ds.getInfo();
        EXPECT_EQ(info.type, DatasetType::AC);
        EXPECT_EQ(info.num_rows, 0u);
        // Without a time track first_time_value is NaN, so callers must test it with isnan, never
        // with ==.
        EXPECT_TRUE(std::isnan(info.first_time_value));
    }
    // The sentinels chain into each other, so calls on the result of a failed lookup still return
    // valid references.
    EXPECT_EQ(&EisDataset::INVALID_PATH.getWaves(), &EisDataset::EMPTY_TRACKWAVE);
    EXPECT_EQ(&EisDataset::INVALID_IMPEDANCE_DATA.getFrequencies(), &EisDataset::EMPTY_TRACK);
}

TEST(EisDatasetModel, TrackQueriesAndInfo)
{
    // The third argument becomes jobInfo.jobId, checked further down.
    const EisDataset ds = makeEis(standardHeader(), standardData(), "j-7");
    EXPECT_EQ(ds.getRowCount(), 3u);
    EXPECT_EQ(ds.getFrequencies(), (Column{1000.0, 100.0, 10.0}));
    EXPECT_EQ(ds.getTimes(), (Column{0.5, 1.5, 2.5}));
    // The standard header has no period or wave-id column, so both come back as the empty
    // sentinel.
    EXPECT_EQ(&ds.getPeriods(), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&ds.getWaveIds(), &EisDataset::EMPTY_TRACK);
    // Arguments are impedance index, then column index; column 1 is the phase track.
    EXPECT_EQ(ds.getImpedancesMetaData(0, 1), (Column{0.0, -0.25, -0.5}));
    EXPECT_EQ(ds.getPathDcValues(1), (Column{1e-3, 2e-3, 3e-3}));
    EXPECT_EQ(ds.getPotentiostatsMetaData(0, 0), (Column{0.7, 0.8, 0.9}));
    // Index 1 is past the single impedance and column 2 past its two columns; both give the
    // sentinel instead of throwing.
    EXPECT_EQ(&ds.getImpedancesMetaData(1, 0), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&ds.getImpedancesMetaData(0, 2), &EisDataset::EMPTY_TRACK);
    // There are no async paths here, and path 2 is past the two sync paths.
    EXPECT_EQ(&ds.getAsyncPathData(0, 0), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&ds.getPathDcValues(2), &EisDataset::EMPTY_TRACK);

    const DatasetInfo info = ds.getInfo();
    EXPECT_EQ(info.job_type, "Electrochemical Impedance Spectroscopy");
    EXPECT_EQ(info.job_type_short, "EIS");
    EXPECT_EQ(info.num_rows, 3u);
    EXPECT_EQ(info.first_time_value, 0.5);
    EXPECT_EQ(info.jobInfo.jobId, "j-7");

    // Each value is std::polar(magnitude, phase) taken row by row from columns 0 and 1, so row 1
    // is 20 at phase -0.25; the expectations call std::polar too, which is what lets exact
    // equality work.
    const auto z = ds.getImpedances(0);
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[0], std::complex<double>(10.0, 0.0));
    EXPECT_EQ(z[1], std::polar(20.0, -0.25));
    EXPECT_EQ(z[2], std::polar(30.0, -0.5));
}

TEST(EisDatasetModel, ViewsByNameAndPair)
{
    const EisDataset ds = makeEis(standardHeader(), standardData());
    // Dimensions come in header order: path 0 is voltage, path 1 is current.
    EXPECT_EQ(ds.getPathsDimensions(), (std::vector<std::string>{"current", "voltage"}));
    EXPECT_EQ(ds.getPotentiostatsIdentifiers(), (std::vector<std::string>{"MAIN:1:POT"}));
    // The key is the numerator and denominator dimensions reached through the paths' URIs, while
    // the name is the one the impedance header carries.
    EXPECT_EQ(ds.getImpedancesDimensions(), (std::vector<EisDataset::ImpedanceKey>{{"voltage", "current"}}));
    EXPECT_EQ(ds.getImpedancesNames(), (std::vector<std::string>{"MAIN.1.U/MAIN.1.I"}));

    const auto& impedance = ds.getImpedanceData("voltage", "current");
    EXPECT_EQ(impedance.getNumeratorDimension(), "voltage");
    EXPECT_EQ(impedance.getDenominatorDimension(), "current");
    EXPECT_EQ(&impedance.getTrack("|impedance|"), &ds.getImpedancesMetaData(0, 0));
    EXPECT_EQ(&impedance.getFrequencies(), &ds.getFrequencies());
    EXPECT_EQ(&impedance.getTrack("nothing"), &EisDataset::EMPTY_TRACK);
    // A single dimension is enough to find this impedance, whereas the pair form depends on order,
    // as the reversed pair below shows.
    EXPECT_EQ(&ds.getImpedanceData("current"), &impedance);
    EXPECT_EQ(&ds.getImpedanceDataByName("MAIN.1.U/MAIN.1.I"), &impedance);
    EXPECT_EQ(&ds.getImpedanceData("current", "voltage"), &EisDataset::INVALID_IMPEDANCE_DATA);
    EXPECT_EQ(&ds.getImpedanceData("power"), &EisDataset::INVALID_IMPEDANCE_DATA);
    EXPECT_EQ(&ds.getImpedanceDataByName("Z"), &EisDataset::INVALID_IMPEDANCE_DATA);

    const auto& current = ds.getPathData("current");
    EXPECT_EQ(current.getDimension(), "current");
    // A path view's named tracks alias its meta columns: dc is column 0 and amplitude column 1.
    EXPECT_EQ(&current.getDcTrack(), &ds.getPathMetaData(1, 0));
    EXPECT_EQ(&current.getTrack("amplitude"), &ds.getPathMetaData(1, 1));
    EXPECT_EQ(&current.getWaves(), &ds.getPathWaves(1));
    // Without an argument a path gives its first impedance; with one, the impedance pairing it
    // with that other dimension.
    EXPECT_EQ(current.getImpedanceData().getImpedanceName(), "MAIN.1.U/MAIN.1.I");
    EXPECT_EQ(current.getImpedanceData("voltage").getImpedanceName(), "MAIN.1.U/MAIN.1.I");
    EXPECT_EQ(&current.getImpedanceData("power"), &EisDataset::INVALID_IMPEDANCE_DATA);

    // The argument-less form gives the first potentiostat, the very object found by its
    // identifier.
    EXPECT_EQ(&ds.getPotentiostatData(), &ds.getPotentiostatData("MAIN:1:POT"));
    EXPECT_EQ(&ds.getPotentiostatData().getTrack("dc"), &ds.getPotentiostatsMetaData(0, 0));
    EXPECT_EQ(&ds.getPotentiostatData("MAIN:2:POT"), &EisDataset::INVALID_POTENTIOSTAT);
}

TEST(EisDatasetModel, FirstWinsForDuplicatesAndUnknownUris)
{
    // Two paths share a URI, two impedances share a pair, one impedance names
    // an unknown path, an async path is named like a sync path, and the
    // potentiostat lists a column twice.
    PotentiostatDataHeader potentiostat = potentiostatHeader();
    // The third column repeats the first one's dimension and unit; the track map keeps the first,
    // so only two tracks remain and "dc" reads 5.0, not 7.0.
    potentiostat.columns = {column("dc", "V"), column("shunt"), column("dc", "V")};
    LiveDataHeaderEis header = eisHeader(
        {column("frequency", "Hz")},
        {impedanceHeader("MAIN:1:U", "MAIN:1:I", "first"), impedanceHeader("MAIN:1:U", "MAIN:1:I", "second"),
         impedanceHeader("AUX:9:X", "MAIN:1:I", "unknown")},
        {pathHeader("MAIN:1:U", "voltage"), pathHeader("MAIN:1:U", "voltage2"), pathHeader("MAIN:1:I", "current")},
        {pathHeader("ASYNC:1:T", "voltage")}, {potentiostat});
    EisData data;
    data.meta = {{1.0}};
    data.impedances = {{{1.0}, {0.1}}, {{2.0}, {0.2}}, {{3.0}, {0.3}}};
    data.paths = {{{10.0}, {0.0}}, {{20.0}, {0.0}}, {{30.0}, {0.0}}};
    data.asyncPaths = {{{40.0}, {0.0}}};
    data.potentiostats = {{{5.0}, {6.0}, {7.0}}};
    const EisDataset ds = makeEis(std::move(header), std::move(data));

    // "second" repeats first's URI pair and is left out of the keyed views, so only first and
    // unknown remain.
    EXPECT_EQ(ds.getImpedanceData("voltage", "current").getImpedanceName(), "first");
    // A URI that matches no path stays in the key as it stands, in place of a dimension.
    EXPECT_EQ(ds.getImpedanceData("AUX:9:X", "current").getImpedanceName(), "unknown");
    EXPECT_EQ(ds.getImpedancesData().size(), 2u);
    // voltage2 shares voltage's URI, but that URI maps to the first path, so voltage2 gets no
    // impedances; current is the denominator of both kept impedances.
    EXPECT_EQ(ds.getPathData("voltage").getImpedancesData().size(), 1u);
    EXPECT_TRUE(ds.getPathData("voltage2").getImpedancesData().empty());
    EXPECT_EQ(ds.getPathData("current").getImpedancesData().size(), 2u);
    // Each path with the shared URI still reads its own data column, and the async path also named
    // voltage does not shadow the sync one.
    EXPECT_EQ(ds.getPathData("voltage").getDcTrack(), (Column{10.0}));
    EXPECT_EQ(ds.getPathData("voltage2").getDcTrack(), (Column{20.0}));
    const auto& tracks = ds.getPotentiostatData().getTracks();
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_EQ(ds.getPotentiostatData().getTrack("dc"), (Column{5.0}));
}

TEST(EisDatasetModel, WaveColumnsAreMadeForWavesWithoutBookkeeping)
{
    // pathWaves are given, but the header has neither wave_id nor wave_size, so the dataset
    // appends both meta columns and fills them.
    EisData data = standardData();
    data.pathWaves = {{Column(4, 1.0), Column(6, 2.0)}, {}};
    const EisDataset ds = makeEis(standardHeader(), std::move(data));
    EXPECT_EQ(dimensionsOf(ds.getMetaDataHeader()),
              (std::vector<std::string>{"frequency", "time", "wave_id", "wave_size"}));
    // Path 0 has waves for rows 0 and 1 only, so row 2 gets id -1 and size 0; sizes 4 and 6 are
    // the lengths of path 0's waves.
    EXPECT_EQ(ds.getWaveIds(), (Column{0.0, 1.0, -1.0}));
    EXPECT_EQ(ds.getWaveSizes(), (Column{4.0, 6.0, 0.0}));
    // Arguments are path, then row; the wave is picked through the row's wave id, so row 2 (id -1)
    // gives the sentinel, as do path 1, which has no waves, and path 2, which does not exist.
    EXPECT_EQ(ds.getWaveForRow(0, 1), Column(6, 2.0));
    EXPECT_EQ(ds.getWaveForRow("voltage", 0), Column(4, 1.0));
    EXPECT_EQ(&ds.getWaveForRow("voltage", 2), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&ds.getWaveForRow(1, 0), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&ds.getWaveForRow(2, 0), &EisDataset::EMPTY_TRACK);

    // Meta tracks that do not match their headers get no columns added.
    EisData ragged = standardData();
    // Dropping the time track leaves two meta headers over one track; on such a mismatch the
    // dataset appends nothing, so the header stays at two columns and wave ids stay empty.
    ragged.meta.pop_back();
    ragged.pathWaves = {{Column(4, 1.0)}};
    const EisDataset left = makeEis(standardHeader(), std::move(ragged));
    EXPECT_EQ(left.getMetaDataHeader().size(), 2u);
    EXPECT_EQ(&left.getWaveIds(), &EisDataset::EMPTY_TRACK);
}

struct WaveIdCase {
    const char* name;
    double value;
    std::int64_t expected;
};

class EisWaveIdForRow : public ::testing::TestWithParam<WaveIdCase> {};

TEST_P(EisWaveIdForRow, RoundsHalvesAwayAndRejectsWhatIsNoNumber)
{
    EisData data;
    // Meta column 0 is wave_id with a single row; row 1 has only a wave_size entry, so its wave id
    // falls back to its row index.
    data.meta = {{GetParam().value}, {0.0}};
    data.pathWaves = {{Column{1.0}, Column{2.0}, Column{3.0}, Column{4.0}}};
    const EisDataset ds =
        makeEis(eisHeader({column("wave_id"), column("wave_size")}, {}, {pathHeader("P:1", "voltage")}),
                std::move(data));
    EXPECT_EQ(ds.getWaveIdForRow(0), GetParam().expected);
    EXPECT_EQ(ds.getWaveIdForRow(1), 1) << "a row beyond the wave-id track names itself";
    const auto& wave = ds.getWaveForRow(0, 0);
    // The wave is found only when the rounded id indexes one of the four waves: 2.5 rounds to 3
    // and picks the fourth wave {4.0}, while -1 and other ids outside 0 to 3 give the sentinel.
    if (GetParam().expected >= 0 && GetParam().expected < 4) {
        EXPECT_EQ(wave, Column{static_cast<double>(GetParam().expected + 1)});
    } else {
        EXPECT_EQ(&wave, &EisDataset::EMPTY_TRACK);
    }
}

// Rounding sends halves away from zero (-2.5 to -3); NaN, both infinities and 1e300, which no
// int64 can hold, all map to -1.
INSTANTIATE_TEST_SUITE_P(Values, EisWaveIdForRow,
                         ::testing::Values(WaveIdCase{"HalfRoundsUp", 2.5, 3}, WaveIdCase{"BelowHalf", 1.49, 1},
                                           WaveIdCase{"MinusOne", -1.0, -1},
                                           WaveIdCase{"NegativeHalfRoundsAway", -2.5, -3},
                                           WaveIdCase{"NaN", NaN, -1}, WaveIdCase{"Infinity", INF, -1},
                                           WaveIdCase{"MinusInfinity", -INF, -1}, WaveIdCase{"Huge", 1e300, -1},
                                           WaveIdCase{"Whole", 7.0, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PolarCase {
    const char* name;
    double magnitude;
    double phase;
    double real;
    double imaginary;
};

class EisComplexImpedance : public ::testing::TestWithParam<PolarCase> {};

TEST_P(EisComplexImpedance, FollowsTheStandardRulesWherePolarIsUndefined)
{
    const auto& c = GetParam();
    EisData data;
    data.meta = {{10.0}};
    data.impedances = {{{c.magnitude}, {c.phase}}};
    const EisDataset ds =
        makeEis(eisHeader({column("frequency", "Hz")}, {impedanceHeader()}, {}), std::move(data));
    // The per-index getter and the impedance view's calculated track must agree for every case.
    for (const auto& z : {ds.getImpedances(0), ds.getImpedanceData().getCalculatedComplexImpedanceTrack()}) {
        ASSERT_EQ(z.size(), 1u);
        // NaN never equals itself under ==, hence the sameValues helper rather than EXPECT_EQ.
        EXPECT_TRUE(sameValues({z[0].real(), z[0].imag()}, {c.real, c.imaginary}))
            << z[0].real() << ", " << z[0].imag();
    }
}

// A negative magnitude (-0.0 too) or a NaN magnitude gives NaN in both parts, a NaN or infinite
// phase on a finite magnitude gives NaN, and an infinite magnitude keeps an infinite real part
// while a NaN or infinite phase makes the imaginary part NaN.
INSTANTIATE_TEST_SUITE_P(Values, EisComplexImpedance,
                         ::testing::Values(PolarCase{"Plain", 2.0, 0.0, 2.0, 0.0},
                                           PolarCase{"NegativeMagnitude", -1.0, 0.0, NaN, NaN},
                                           PolarCase{"NegativeZeroMagnitude", -0.0, 0.0, NaN, NaN},
                                           PolarCase{"NaNMagnitude", NaN, 0.0, NaN, NaN},
                                           PolarCase{"InfiniteMagnitudeNaNPhase", INF, NaN, INF, NaN},
                                           PolarCase{"NaNPhase", 1.0, NaN, NaN, NaN},
                                           PolarCase{"InfiniteMagnitudeAndPhase", INF, INF, INF, NaN},
                                           PolarCase{"MinusInfinitePhase", 1.0, -INF, NaN, NaN},
                                           PolarCase{"InfiniteMagnitude", INF, 0.0, INF, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EisDatasetModel, SpectraKeepTheLaterValueOfARepeatedFrequency)
{
    EisData data;
    // Rows 0 and 1 share frequency 10 with magnitudes 1 and 2; the spectra map is keyed by
    // frequency, so it holds two entries, and the later row's 2+0i is what frequency 10 keeps.
    data.meta = {{10.0, 10.0, 20.0}};
    data.impedances = {{{1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}}};
    const EisDataset ds =
        makeEis(eisHeader({column("frequency", "Hz")}, {impedanceHeader()}, {}), std::move(data));
    const auto spectra = ds.getImpedanceData().getCalculatedSpectra();
    ASSERT_EQ(spectra.size(), 2u);
    EXPECT_EQ(spectra.at(10.0), std::complex<double>(2.0, 0.0));
    EXPECT_EQ(spectra.at(20.0), std::complex<double>(3.0, 0.0));
    EXPECT_TRUE(EisDataset::INVALID_IMPEDANCE_DATA.getCalculatedSpectra().empty());
}

// A dataset whose tracks do not match its header: queries answer from what
// is there and never read past a track or throw.
TEST(EisDatasetModel, MalformedDatasetNeverReadsPastATrack)
{
    // The phase track is shorter than the magnitude track.
    EisData shortPhase;
    shortPhase.meta = {{1.0, 2.0, 3.0}};
    // Magnitude has three values and phase one: getImpedances pairs only as far as the shorter
    // track, giving one value, while the calculated track and spectra come out empty.
    shortPhase.impedances = {{{1.0, 2.0, 3.0}, {0.0}}};
    const EisDataset a = makeEis(eisHeader({column("frequency", "Hz")}, {impedanceHeader()}, {}), std::move(shortPhase));
    EXPECT_EQ(a.getImpedances(0).size(), 1u);
    EXPECT_TRUE(a.getImpedanceData().getCalculatedComplexImpedanceTrack().empty());
    EXPECT_TRUE(a.getImpedanceData().getCalculatedSpectra().empty());

    // The second impedance lacks the columns the first one's layout names.
    EisData missingColumns;
    missingColumns.meta = {{1.0}};
    // The second impedance has no columns at all, so its values are empty and its phase track is
    // the sentinel.
    missingColumns.impedances = {{{1.0}, {0.0}}, {}};
    const EisDataset b = makeEis(
        eisHeader({column("frequency", "Hz")}, {impedanceHeader(), impedanceHeader("A", "B")}, {}),
        std::move(missingColumns));
    EXPECT_TRUE(b.getImpedances(1).empty());
    EXPECT_EQ(&b.getImpedanceData("A", "B").getTrack("phase"), &EisDataset::EMPTY_TRACK);

    // Fewer meta tracks than meta headers: time and frequency have no track.
    EisData fewMeta;
    // The single meta track belongs to the first header column, wave_id, so frequency and time
    // have no track, in the dataset and through the impedance view alike.
    fewMeta.meta = {{1.0}};
    const EisDataset c = makeEis(
        eisHeader({column("wave_id"), column("frequency", "Hz"), column("time", "s")}, {impedanceHeader()}, {}),
        std::move(fewMeta));
    EXPECT_TRUE(std::isnan(c.getInfo().first_time_value));
    EXPECT_EQ(&c.getFrequencies(), &EisDataset::EMPTY_TRACK);
    EXPECT_EQ(&c.getImpedanceData().getFrequencies(), &EisDataset::EMPTY_TRACK);

    // A NaN first time value is reported as it is.
    EisData nanTime;
    // The row count comes from the track's length, so a lone NaN still counts as one row.
    nanTime.meta = {{NaN}};
    const EisDataset d = makeEis(eisHeader({column("time", "s")}, {}, {}), std::move(nanTime));
    EXPECT_TRUE(std::isnan(d.getInfo().first_time_value));
    EXPECT_EQ(d.getInfo().num_rows, 1u);
}

TEST(EisDatasetModel, HeaderLookups)
{
    const EisDataset ds = makeEis(
        eisHeader({column("frequency", "Hz"), column("time", "s")}, {impedanceHeader(), impedanceHeader("A", "B")},
                  {PathDataHeader("EMPTY:1", "nothing", {}, UserPolynomial()), pathHeader("MAIN:1:U", "voltage")},
                  {PathDataHeader("EMPTY:2", "nothing", {}, UserPolynomial())}),
        {});
    const auto& meta = ds.getMetaDataHeader();
    // indexOf matches dimension and unit together, so the same dimension in "ms" misses;
    // indexOfDimension is case-sensitive.
    EXPECT_EQ(EisDataset::indexOf(meta, column("time", "s")), 1);
    EXPECT_EQ(EisDataset::indexOf(meta, column("time", "ms")), -1);
    EXPECT_EQ(ds.indexOfColumnHeaderInHeaderVector(column("frequency", "Hz"), meta), 0);
    EXPECT_EQ(EisDataset::indexOfDimension(meta, "time"), 1);
    EXPECT_EQ(EisDataset::indexOfDimension(meta, "Time"), -1);
    EXPECT_EQ(ds.findIndexOfColumInImpedance("phase"), 1);
    // The first path here is the column-less EMPTY:1, and the header has no potentiostat at all.
    EXPECT_EQ(ds.findIndexOfColumInPath("amplitude"), -1) << "only the first path's columns count";
    EXPECT_EQ(ds.findIndexOfColumInPotentiostat("dc"), -1);
    // Impedances match by their URI pair, whatever their name, and in that order only.
    EXPECT_EQ(ds.indexOfImpedance(impedanceHeader("A", "B", "other name")), 1);
    EXPECT_EQ(ds.indexOfImpedance(impedanceHeader("B", "A")), -1);
    // The match ignores the dimension name but not the column list: the same URI with only a dc
    // column gives -1.
    EXPECT_EQ(ds.indexOfDataHeaderWithUriInHeaderVector(pathHeader("MAIN:1:U", "any"), ds.getPathsDataHeaders()), 1);
    EXPECT_EQ(ds.indexOfDataHeaderWithUriInHeaderVector(
                  PathDataHeader("MAIN:1:U", "voltage", {column("dc", "V")}, UserPolynomial()),
                  ds.getPathsDataHeaders()),
              -1);
    // A path without columns is passed over instead of raising.
    EXPECT_EQ(ds.indexOfPathDimension("dc"), 1);
    // The async list holds only a column-less path, so the same lookup there finds nothing.
    EXPECT_EQ(ds.indexOfAsyncPathDimension("dc"), -1);
}

namespace {

// Every view of `ds` refers to `ds`'s own tracks.
void expectViewsInto(const EisDataset& ds)
{
    // ASSERT ends this helper early if the path is missing, so the checks below never dereference
    // the sentinel as if it were the real path.
    const auto& voltage = ds.getPathData("voltage");
    ASSERT_NE(&voltage, &EisDataset::INVALID_PATH);
    EXPECT_EQ(&voltage.getDcTrack(), &ds.getPathMetaData(0, 0));
    EXPECT_EQ(&voltage.getWaves(), &ds.getPathWaves(0));
    EXPECT_EQ(&voltage.getImpedanceData().getTrack("phase"), &ds.getImpedancesMetaData(0, 1));
    EXPECT_EQ(&ds.getImpedanceData().getTrack("|impedance|"), &ds.getImpedancesMetaData(0, 0));
    EXPECT_EQ(&ds.getImpedanceData().getFrequencies(), &ds.getFrequencies());
    EXPECT_EQ(&ds.getPotentiostatData().getTrack("dc"), &ds.getPotentiostatsMetaData(0, 0));
    EXPECT_EQ(voltage.getDcTrack(), (Column{0.1, 0.2, 0.3}));
    EXPECT_EQ(ds.getWaveForRow("voltage", 1), Column(2, 5.0));
}

void expectEmpty(const EisDataset& ds)
{
    // A moved-from dataset must hold no rows and no views, and answer with sentinels.
    EXPECT_EQ(ds.getRowCount(), 0u);
    EXPECT_TRUE(ds.getPathsData().empty());
    EXPECT_TRUE(ds.getImpedancesData().empty());
    EXPECT_TRUE(ds.getPotentiostatsData().empty());
    EXPECT_EQ(&ds.getFrequencies(), &EisDataset::EMPTY_TRACK);
}

std::unique_ptr<EisDataset> makeWithWaves()
{
    EisData data = standardData();
    // Path 0's waves have sizes 1 to 3 and values 4 to 6, so row 1's voltage wave is two 5.0s.
    data.pathWaves = {{Column(1, 4.0), Column(2, 5.0), Column(3, 6.0)}, {Column(1), Column(2), Column(3)}};
    // Heap-allocated so the test can destroy the original while its copies live on.
    return std::make_unique<EisDataset>(makeEis(standardHeader(), std::move(data)));
}

} // namespace

TEST(EisDatasetCopies, CopiesAndMovesOwnTheirViews)
{
    auto original = makeWithWaves();
    expectViewsInto(*original);

    const EisDataset copied(*original);
    EisDataset assigned;
    assigned = *original;
    // With the original gone, views in the copies that still pointed into it would fail the
    // address checks below.
    original.reset();
    expectViewsInto(copied);
    expectViewsInto(assigned);

    EisDataset source(copied);
    EisDataset moved(std::move(source));
    expectViewsInto(moved);
    // Moving must leave the source empty rather than holding views into the target.
    expectEmpty(source);

    EisDataset moveAssigned;
    moveAssigned = std::move(moved);
    expectViewsInto(moveAssigned);
    expectEmpty(moved);

    EisDataset& self = assigned;
    // Self copy-assignment and self move-assignment must both leave the views pointing into the
    // dataset itself.
    assigned = self;
    expectViewsInto(assigned);
    assigned = std::move(self);
    expectViewsInto(assigned);
}

TEST(EisDatasetCopies, RebuildingViewsKeepsThemValid)
{
    auto ds = makeWithWaves();
    // Rebuilding the helper objects on a dataset that already has them must repoint every view at
    // the current tracks.
    ds->createHelperObjects();
    expectViewsInto(*ds);
}
