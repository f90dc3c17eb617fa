/*
 * Tests the session's resource commands against a fake workstation whose router stores resources,
 * records every request and can be told to fail, drop or alter replies. The `Resources` fixture
 * seeds content with `stored` and gives each request a long time-out, and parameterised suites
 * drive chunked reads, full binary downloads and transfers through FIFOs from tables of cases.
 * Expected request slices come from a chunk size of 393216 bytes, so 1000000 bytes travel as
 * 393216, 393216 and 213568. Tests that change reply overrides, download knobs or timing restore
 * them, or rely on the fixture's fresh router, before they end.
 */
#include "session_test_support.hpp"

#include "support/file_contents.hpp"
#include "support/held_open.hpp"
#include "support/temporary_folder.hpp"

#include "marlek_json_common/json_common/text/base64.hpp"
#include "marlek_test_seams/link_ll_session_timing_override.hpp"

#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using Mode = FakeReplyOverride::Mode;
namespace fs = std::filesystem;

namespace {

// The download's wait for its data, shortened for the scope.
class ShortDownloadDataWait {
public:
    // Saves the current timing first, so that the destructor can put back exactly what was in
    // force, even if another scope had already changed it.
    explicit ShortDownloadDataWait(std::chrono::milliseconds wait) : previous(LinkLlSessionTiming::current())
    {
        LinkLlSessionTiming timing = previous;
        timing.downloadDataWait = wait;
        // Only `downloadDataWait` differs from the saved timing; every other field is kept as it
        // was.
        test_seams::overrideLinkLlSessionTiming(timing);
    }
    // Restores the saved timing when the scope ends, so a shortened wait cannot leak into later
    // tests.
    ~ShortDownloadDataWait() { test_seams::overrideLinkLlSessionTiming(previous); }
    // Copying is deleted because each copy would restore the timing again from its own destructor.
    ShortDownloadDataWait(const ShortDownloadDataWait&) = delete;
    ShortDownloadDataWait& operator=(const ShortDownloadDataWait&) = delete;

private:
    const LinkLlSessionTiming previous;
};

// Produces content that is the same for the same seed, so two calls with the default seed give
// identical bytes and tests choose other seeds when they need distinct content.
std::string randomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // Keeps the low eight bits of each 32-bit draw, so every byte value from 0 to 255 can
        // occur.
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

std::size_t decodedSize(const boost::json::object& request)
{
    std::string bytes;
    // Strict decoding returns no error for well-formed data; any error fails the test, and the
    // size returned is then that of whatever was decoded.
    EXPECT_EQ(base64::decode(request.at("data").as_string(), base64::Policy::Strict, bytes), std::nullopt);
    return bytes.size();
}

class Resources : public ConnectedSession {
protected:
    // Uploads and downloads move megabytes in many requests: the short
    // time-out of the fixture would fail them on a loaded machine. Tests of
    // a time-out set their own.
    static constexpr auto kTransferTimeout = 30s;

    // The base `SetUp` runs first so that `session` exists before its time-out is raised.
    void SetUp() override
    {
        ConnectedSession::SetUp();
        session->setRequestTimeout(kTransferTimeout);
    }

    Resource stored(const std::string& content, ResourceTypeEnum type = ResourceTypeEnum::WAVE)
    {
        // The router stores the content under the name "stored"; the handle holds only the type
        // and id, so its size stays 0 and its name stays empty until it is refreshed.
        Resource resource = Resource::fromId(type, router().addResource(type, "stored", content));
        return resource;
    }
};

} // namespace

TEST(ResourceHandle, FromIdHoldsTypeAndIdOnly)
{
    // A handle built from an id alone counts as valid, yet carries no size or name.
    const Resource resource = Resource::fromId(ResourceTypeEnum::CALIB_MESH, "res-9");
    EXPECT_TRUE(resource.isValid());
    EXPECT_EQ(resource.getResourceId(), "res-9");
    EXPECT_EQ(resource.getType(), ResourceTypeEnum::CALIB_MESH);
    EXPECT_EQ(resource.getSize(), 0u);
    EXPECT_EQ(resource.getName(), "");
    // Only a default-constructed handle is invalid.
    EXPECT_FALSE(Resource().isValid());
}

TEST_F(Resources, CreateListInfoDeleteRoundTrip)
{
    // Creating sends one request to `/DEBUG_INFO/create` that carries the name, and the returned
    // handle already holds that name and type.
    const Resource created = session->createResource(ResourceTypeEnum::DEBUG_INFO, "notes");
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(created.getName(), "notes");
    EXPECT_EQ(created.getType(), ResourceTypeEnum::DEBUG_INFO);
    EXPECT_EQ(router().requests("/DEBUG_INFO/create")[0].at("name"), "notes");

    EXPECT_EQ(session->appendToResource(created, {'a', 'b', 'c'}), ErrorObject());
    // A copy is refreshed so that `created` stays as it was returned; the info call fills the size
    // from the router, 3 after appending three bytes.
    Resource refreshed = created;
    EXPECT_EQ(session->getUpdatedResourceInfo(refreshed), ErrorObject());
    EXPECT_EQ(refreshed.getSize(), 3u);
    EXPECT_EQ(refreshed.getCreated(), "2024-01-01T00:00:00.000000");

    const auto list = session->getResourceList(ResourceTypeEnum::DEBUG_INFO);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].getResourceId(), created.getResourceId());
    // The list is per type, so the WAVE list stays empty while one DEBUG_INFO resource exists.
    EXPECT_TRUE(session->getResourceList(ResourceTypeEnum::WAVE)->empty());

    EXPECT_EQ(session->deleteResource(created), ErrorObject());
    EXPECT_EQ(router().resourceCount(ResourceTypeEnum::DEBUG_INFO), 0u);
    // A second delete of the same id, and an info call on it, both fail with ID_NOT_FOUND.
    EXPECT_EQ(codeOf(session->deleteResource(created)), ErrorCodeEnum::ID_NOT_FOUND);
    EXPECT_EQ(codeOf(session->getUpdatedResourceInfo(refreshed)), ErrorCodeEnum::ID_NOT_FOUND);
    // A failed info call leaves the earlier size of 3 in the handle.
    EXPECT_EQ(refreshed.getSize(), 3u);
}

TEST_F(Resources, FailuresOfTheCommandsReportTheRepliesError)
{
    const ErrorObject refusal(ErrorCodeEnum::RESOURCE_NOT_WRITABLE, "refused {0}", "now");
    // Each of the four commands is made to fail with the same error, so every call below must pass
    // that error through unchanged.
    for (const char* command : {"/WAVE/list", "/WAVE/create", "/WAVE/append", "/WAVE/delete"}) {
        router().setReplyOverride(command, {.mode = Mode::Failed, .error = refusal});
    }
    EXPECT_EQ(session->getResourceList(ResourceTypeEnum::WAVE).error(), refusal);
    // Create has no error result; its failure shows only as an invalid handle.
    EXPECT_FALSE(session->createResource(ResourceTypeEnum::WAVE, "x").isValid());
    const Resource resource = stored("abc");
    EXPECT_EQ(session->appendToResource(resource, {'x'}), refusal);
    EXPECT_EQ(session->deleteResource(resource), refusal);

    // A list reply without its result keys counts as an empty list, whereas a create reply without
    // them counts as failure.
    router().setReplyOverride("/WAVE/list", {.mode = Mode::WithoutResultKeys});
    ASSERT_TRUE(session->getResourceList(ResourceTypeEnum::WAVE).has_value());
    EXPECT_TRUE(session->getResourceList(ResourceTypeEnum::WAVE)->empty());
    router().setReplyOverride("/WAVE/create", {.mode = Mode::WithoutResultKeys});
    EXPECT_FALSE(session->createResource(ResourceTypeEnum::WAVE, "x").isValid());
}

TEST_F(Resources, InfoReplyMustDescribeTheSameResource)
{
    Resource resource = stored("abc");
    // An info reply without a `resource` object is refused with the missing property named.
    router().setReplyOverride("/WAVE/info", {.mode = Mode::WithoutResultKeys});
    ErrorObject missing = session->getUpdatedResourceInfo(resource);
    EXPECT_EQ(formatted(missing), "property 'resource' missing or not an object");

    FakeReplyOverride other{.mode = Mode::ExtraKeys};
    // The reply describes a different id, "res-999", so it is refused as malformed and the handle
    // keeps its size of 0.
    other.extraKeys["resource"] = boost::json::object{{"resource_id", "res-999"}, {"size", 5}};
    router().setReplyOverride("/WAVE/info", other);
    EXPECT_EQ(formatted(session->getUpdatedResourceInfo(resource)), "json malformed: resource");
    EXPECT_EQ(resource.getSize(), 0u);
}

TEST_F(Resources, AppendSplitsIntoChunksAndSendsNothingForNoContent)
{
    const Resource resource = stored("");
    // Appending nothing succeeds without sending any request.
    EXPECT_EQ(session->appendToResource(resource, {}), ErrorObject());
    EXPECT_TRUE(router().requests("/WAVE/append").empty());

    const std::string content = randomBytes(1000000);
    EXPECT_EQ(session->appendToResource(resource, std::vector<char>(content.begin(), content.end())), ErrorObject());
    const auto appends = router().requests("/WAVE/append");
    // 1000000 bytes make three chunks: 393216 + 393216 = 786432, and the remaining 213568 go in
    // the last one.
    ASSERT_EQ(appends.size(), 3u);
    EXPECT_EQ(decodedSize(appends[0]), 393216u);
    EXPECT_EQ(decodedSize(appends[1]), 393216u);
    EXPECT_EQ(decodedSize(appends[2]), 213568u);
    EXPECT_EQ(router().resourceContent(ResourceTypeEnum::WAVE, resource.getResourceId()), content);
}

TEST_F(Resources, UploadFromFileAndReadBackInChunksByteForByte)
{
    TemporaryFolder folder;
    const std::string content = randomBytes(5 * 1024 * 1024, 11);
    writeFile(folder.path() / "wave.bin", content);

    // An empty name makes the upload take the file's own name, "wave.bin".
    const auto uploaded = session->createResourceFromFile(ResourceTypeEnum::WAVE, folder.path() / "wave.bin", "");
    ASSERT_TRUE(uploaded.has_value()) << formatted(uploaded.error());
    const Resource resource = *uploaded;
    ASSERT_TRUE(resource.isValid());
    EXPECT_EQ(resource.getName(), "wave.bin");
    EXPECT_EQ(router().requests("/WAVE/append").size(), 14u); // 4 MiB in 11, 1 MiB in 3
    EXPECT_EQ(router().resourceContent(ResourceTypeEnum::WAVE, resource.getResourceId()), content);

    // The output starts with three bytes that must survive, since retrieval appends after what is
    // already there.
    std::vector<char> output{'p', 'r', 'e'};
    // A limit and offset of 0 read the whole resource: 5242880 bytes in 14 requests of at most
    // 393216.
    EXPECT_EQ(session->retrieveResource(resource, output, 0, 0), ErrorObject());
    ASSERT_EQ(output.size(), content.size() + 3);
    EXPECT_EQ(std::string(output.begin(), output.begin() + 3), "pre");
    EXPECT_TRUE(std::equal(content.begin(), content.end(), output.begin() + 3));
    const auto gets = router().requests("/WAVE/get");
    ASSERT_EQ(gets.size(), 14u);
    EXPECT_EQ(gets[1].at("offset"), 393216);
    EXPECT_EQ(gets[1].at("limit"), 393216);
    // The last request asks for 5242880 - 13 * 393216 = 131072 bytes.
    EXPECT_EQ(gets.back().at("limit"), content.size() - 13 * 393216);

    // A name that is not empty takes precedence over the file's name.
    const auto named = session->createResourceFromFile(ResourceTypeEnum::WAVE, folder.path() / "wave.bin", "given");
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->getName(), "given");
}

TEST_F(Resources, UploadFromAMissingFileAsksNothing)
{
    TemporaryFolder folder;
    ::testing::internal::CaptureStderr();
    // A file that cannot be opened is reported on stderr, and the result holds an invalid resource
    // rather than an error.
    const auto missing = session->createResourceFromFile(ResourceTypeEnum::WAVE, folder.path() / "missing", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: Could not open file: " + (folder.path() / "missing").string() + "\n");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isValid());
    // The failure comes before any request, so nothing was created.
    EXPECT_TRUE(router().requests("/WAVE/create").empty());
}

TEST_F(Resources, FailedUploadDeletesTheResourceAgainAndReportsWhy)
{
    TemporaryFolder folder;
    // A folder opens but cannot be read: that is a failure, not an empty file.
    const auto unreadable = session->createResourceFromFile(ResourceTypeEnum::WAVE, folder.path(), "");
    ASSERT_FALSE(unreadable.has_value());
    // The read error comes from the system text for a directory, wrapped with the path.
    EXPECT_EQ(formatted(unreadable.error()), "file '" + folder.path().string() + "' could not be read: Is a directory");
    EXPECT_EQ(router().requests("/WAVE/create").size(), 1u);
    // The resource was created before the read failed, and one delete request removed it again, so
    // the router holds none.
    EXPECT_EQ(router().requests("/WAVE/delete").size(), 1u);
    EXPECT_EQ(router().resourceCount(ResourceTypeEnum::WAVE), 0u);

    writeFile(folder.path() / "wave.bin", randomBytes(1000000));
    const ErrorObject refusal(ErrorCodeEnum::RESOURCE_NOT_WRITABLE, "refused {0}", "now");
    router().setReplyOverride("/WAVE/append", {.mode = Mode::Failed, .error = refusal});
    // With every append refused, the refusal itself is returned and the half-made resource is
    // deleted.
    const auto refused = session->createResourceFromFile(ResourceTypeEnum::WAVE, folder.path() / "wave.bin", "");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), refusal);
    EXPECT_EQ(router().resourceCount(ResourceTypeEnum::WAVE), 0u);
}

// One slice table: the content size, the limit and offset passed to `retrieveResource`, the
// expected (offset, limit) of each `/WAVE/get` request and the number of bytes received.
struct RetrieveCase {
    const char* name;
    std::size_t contentSize;
    std::size_t limit;
    std::size_t offset;
    std::vector<std::pair<std::size_t, std::size_t>> requests; // offset, limit
    std::size_t received;
};

class RetrieveRanges : public Resources, public ::testing::WithParamInterface<RetrieveCase> {};

TEST_P(RetrieveRanges, AskForTheRightSlices)
{
    const auto& c = GetParam();
    const std::string content = randomBytes(c.contentSize);
    const Resource resource = stored(content);
    std::vector<char> output;
    // The output starts empty, so its size is exactly the number of bytes received.
    EXPECT_EQ(session->retrieveResource(resource, output, c.limit, c.offset), ErrorObject());
    const auto gets = router().requests("/WAVE/get");
    ASSERT_EQ(gets.size(), c.requests.size());
    for (std::size_t i = 0; i < gets.size(); ++i) {
        EXPECT_EQ(gets[i].at("offset").to_number<std::size_t>(), c.requests[i].first);
        EXPECT_EQ(gets[i].at("limit").to_number<std::size_t>(), c.requests[i].second);
    }
    ASSERT_EQ(output.size(), c.received);
    // `std::min` keeps the start within the content for an offset at its end, where the range to
    // compare is empty.
    EXPECT_TRUE(std::equal(output.begin(), output.end(), content.begin() + std::min(c.offset, content.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RetrieveRanges,
    ::testing::Values(
        RetrieveCase{"whole", 1000000, 0, 0, {{0, 393216}, {393216, 393216}, {786432, 213568}}, 1000000},
        RetrieveCase{"limit", 1000, 100, 0, {{0, 100}}, 100},
        RetrieveCase{"limit_beyond_end", 1000, 500, 800, {{800, 500}}, 200},
        RetrieveCase{"offset_at_end", 1000, 0, 1000, {{1000, 393216}}, 0},
        RetrieveCase{"empty", 0, 0, 0, {{0, 393216}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resources, RetrieveRefusesBadReplies)
{
    const Resource resource = stored(randomBytes(1000));
    std::vector<char> output;

    router().setReplyOverride("/WAVE/get", {.mode = Mode::WithoutResultKeys});
    // A get reply without its result keys is refused as malformed.
    EXPECT_EQ(formatted(session->retrieveResource(resource, output, 0, 0)),
              "json malformed: incomplete json object received");

    router().clearReplyOverrides();
    // An offset of 5000 beyond the 1000 stored bytes fails with the message checked here.
    EXPECT_EQ(formatted(session->retrieveResource(resource, output, 10, 5000)),
              "an unexpected exception occured: offset beyond resource size");

    // A workstation that keeps answering without content is not asked forever.
    FakeReplyOverride empty{.mode = Mode::ExtraKeys};
    empty.extraKeys["data"] = "";
    // Every get reply now carries empty data for content that is not empty.
    router().setReplyOverride("/WAVE/get", empty);
    const auto before = router().requests("/WAVE/get").size();
    EXPECT_EQ(codeOf(session->retrieveResource(resource, output, 0, 0)), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // The empty reply ends the read after one request, and nothing is appended.
    EXPECT_EQ(router().requests("/WAVE/get").size(), before + 1);
    EXPECT_TRUE(output.empty());
}

// 3 MiB plus 17 bytes, so the download does not end on a round size.
constexpr std::size_t kDownloadSize = 3 * 1024 * 1024 + 17;

TEST_F(Resources, RetrieveWithoutLimitIsBoundByTheKnownSize)
{
    const std::string content = randomBytes(1000);
    const std::string id = router().addResource(ResourceTypeEnum::WAVE, "stored", content);
    ResourceInfo stale;
    stale.resource_id = id;
    stale.type = ResourceTypeEnum::WAVE;
    // The handle claims 400 bytes while the router holds 1000.
    stale.size = 400;
    std::vector<char> output;
    // Without a limit of its own, the read is bounded by the handle's size and fails once more
    // comes back.
    EXPECT_EQ(formatted(session->retrieveResource(Resource(stale), output, 0, 0)),
              "resource content invalid: resource larger than its known size");
    EXPECT_TRUE(output.empty());

    // A limit of the caller's own still reads a part of it.
    EXPECT_EQ(session->retrieveResource(Resource(stale), output, 100, 0), ErrorObject());
    EXPECT_EQ(output.size(), 100u);

    output.clear();
    const auto list = session->getResourceList(ResourceTypeEnum::WAVE);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    // A handle taken from the list carries the true size, so the whole 1000 bytes are read.
    EXPECT_EQ(session->retrieveResource(list->front(), output, 0, 0), ErrorObject());
    EXPECT_EQ(std::string(output.begin(), output.end()), content);
}

TEST_F(Resources, RetrieveRefusesMoreDataThanRequested)
{
    const Resource resource = stored(randomBytes(1000));
    const std::string surplus = randomBytes(200, 3);
    FakeReplyOverride flood{.mode = Mode::ExtraKeys};
    flood.extraKeys["data"] = base64::encode(surplus);
    // Each get reply now carries 200 bytes, whatever was asked.
    router().setReplyOverride("/WAVE/get", flood);

    std::vector<char> output;
    // Asking for 100 and receiving 200 is refused, and nothing is kept.
    EXPECT_EQ(formatted(session->retrieveResource(resource, output, 100, 0)),
              "resource content invalid: more data received than requested");
    EXPECT_TRUE(output.empty());
    // A limit of 200 matches the reply, so the same data is accepted.
    EXPECT_EQ(session->retrieveResource(resource, output, 200, 0), ErrorObject());
    EXPECT_EQ(std::string(output.begin(), output.end()), surplus);
}

// A chunk is taken whole or not at all: a stray character must not end it
// early and pass the rest off as the resource's content.
TEST_F(Resources, RetrieveRefusesAChunkThatIsNotBase64)
{
    const Resource resource = stored("ABC");
    struct Case {
        const char* data;
        const char* error;
    };
    for (const auto& c : {
             // Each case holds chunk data that decoding must refuse, with the byte and the offset
             // named in the error.
             Case{"QU!D", "resource content invalid: invalid base64 byte 0x21 at offset 2"},
             Case{"QUJD-", "resource content invalid: invalid base64 byte 0x2d at offset 4"},
             Case{"QU=D", "resource content invalid: base64 data after padding 0x44 at offset 3"},
         }) {
        FakeReplyOverride garbled{.mode = Mode::ExtraKeys};
        garbled.extraKeys["data"] = c.data;
        router().setReplyOverride("/WAVE/get", garbled);
        // The output starts with one byte, so the test can show that a refused chunk appends
        // nothing.
        std::vector<char> output{'x'};
        const ErrorObject result = session->retrieveResource(resource, output, 0, 0);
        EXPECT_EQ(codeOf(result), ErrorCodeEnum::RESOURCE_CONTENT_INVALID) << c.data;
        EXPECT_EQ(formatted(result), c.error);
        EXPECT_EQ(output, std::vector<char>{'x'}) << c.data;
    }
    // White space within a chunk hides nothing.
    FakeReplyOverride wrapped{.mode = Mode::ExtraKeys};
    // Line breaks inside the chunk are skipped, and the four characters decode to "ABC".
    wrapped.extraKeys["data"] = "QU\r\nJD";
    router().setReplyOverride("/WAVE/get", wrapped);
    std::vector<char> output;
    EXPECT_EQ(session->retrieveResource(resource, output, 0, 0), ErrorObject());
    EXPECT_EQ(std::string(output.begin(), output.end()), "ABC");
}

// One download case: the router's knobs, the expected error code, the expected output size on
// success and the maximum passed to `retrieveFullResource`, where 0 is the value used for no
// maximum.
struct DownloadCase {
    const char* name;
    FakeDownloadKnobs knobs;
    ErrorCodeEnum code;
    std::size_t receivedSize;
    std::size_t maximum = 0;
};

class FullDownload : public Resources, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(FullDownload, ChecksTheBinaryMessage)
{
    const auto& c = GetParam();
    // A 500 ms data wait lets the missing binary message time out quickly.
    const ShortDownloadDataWait downloadDataWait(500ms);
    router().setDownloadKnobs(c.knobs);
    const std::string content = randomBytes(kDownloadSize);
    Resource resource = stored(content);
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    const ErrorObject result = session->retrieveFullResource(resource, output, c.maximum);
    // Ended by the wait for the binary message, not by the request time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(codeOf(result), c.code) << formatted(result);
    // The handle's size is the stored size after every case, failed ones included, although
    // `stored` gave it 0.
    EXPECT_EQ(resource.getSize(), content.size());
    if (c.code == ErrorCodeEnum::NONE) {
        ASSERT_EQ(output.size(), c.receivedSize);
        // For the longer cases only the first `content.size()` bytes are compared, since the extra
        // bytes come from the router.
        EXPECT_EQ(output.substr(0, content.size()), content);
    }
    if (c.code == ErrorCodeEnum::RESOURCE_CONTENT_INVALID) {
        EXPECT_EQ(formatted(result), "resource content invalid: downloaded resource size invalid");
    }
    if (c.code == ErrorCodeEnum::OPERATION_TIMED_OUT) {
        EXPECT_EQ(formatted(result), "operation timed out");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Knobs, FullDownload,
    ::testing::Values(DownloadCase{"normal", {}, ErrorCodeEnum::NONE, kDownloadSize},
                      DownloadCase{"binary_before_reply", {.binaryBeforeReply = true}, ErrorCodeEnum::NONE,
                                   kDownloadSize},
                      DownloadCase{"exactly_the_maximum", {}, ErrorCodeEnum::NONE, kDownloadSize, kDownloadSize},
                      DownloadCase{"longer", {.extendBy = 5}, ErrorCodeEnum::NONE, kDownloadSize + 5},
                      DownloadCase{"longer_within_the_maximum", {.extendBy = 5}, ErrorCodeEnum::NONE,
                                   kDownloadSize + 5, kDownloadSize + 5},
                      DownloadCase{"longer_beyond_the_maximum", {.extendBy = 5}, ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                                   0, kDownloadSize + 4},
                      DownloadCase{"truncated", {.truncateBy = 1}, ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
                      DownloadCase{"missing", {.omitBinary = true}, ErrorCodeEnum::OPERATION_TIMED_OUT, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Resources, FullDownloadLimitsAndEmptyResources)
{
    Resource empty = stored("");
    std::string output = "old";
    // An empty resource gives an empty output without any download request, and the old content
    // "old" is cleared.
    EXPECT_EQ(session->retrieveFullResource(empty, output, 0), ErrorObject());
    EXPECT_EQ(output, "");
    EXPECT_TRUE(router().requests("/WAVE/download").empty());

    Resource large = stored(randomBytes(100));
    // A resource of 100 bytes with a maximum of 10 is refused before any download request is sent.
    EXPECT_EQ(session->retrieveFullResource(large, output, 10).getMessageFormatted<ErrorFormatters::DefaultErrorFormatter>(),
              "parameter 'limit' is too high: '100' > '10' must be false");
    EXPECT_TRUE(router().requests("/WAVE/download").empty());
}

TEST_F(Resources, FailedDownloadReplyClearsThePendingDownload)
{
    Resource resource = stored(randomBytes(100));
    router().setReplyOverride("/WAVE/download",
                              {.mode = Mode::Failed, .error = ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "gone")});
    // The binary message is held back so that the failed reply is what ends the download.
    router().setDownloadKnobs({.binaryBeforeReply = false});
    std::string output;
    // The reply's error is passed through unchanged.
    EXPECT_EQ(codeOf(session->retrieveFullResource(resource, output, 0)), ErrorCodeEnum::ID_NOT_FOUND);
    // A binary message now finds no receiver (it would write to a dead one).
    workstation.sendBinary("stray");
    // Frames arrive in order: once this reply is in, the stray one was handled.
    EXPECT_TRUE(LinkJsonSession::wasSuccessful(session->sendRequest(boost::json::object{{"do", "/status"}}, -1)));
    // Once the overrides are cleared, a new download of the same resource succeeds.
    router().clearReplyOverrides();
    EXPECT_EQ(session->retrieveFullResource(resource, output, 0), ErrorObject());
}

TEST_F(Resources, ConcurrentFullDownloadsEachGetTheirContent)
{
    // Different seeds and sizes make any mix-up between the two downloads visible.
    const std::string first = randomBytes(200000, 1);
    const std::string second = randomBytes(300000, 2);
    Resource a = stored(first);
    Resource b = stored(second);
    std::string outA;
    std::string outB;
    ErrorObject resultA;
    ErrorObject resultB;
    // Both threads use the same session at once, and each result is written only by its own
    // thread.
    std::thread downloadA([&] { resultA = session->retrieveFullResource(a, outA, 0); });
    std::thread downloadB([&] { resultB = session->retrieveFullResource(b, outB, 0); });
    downloadA.join();
    downloadB.join();
    EXPECT_EQ(resultA, ErrorObject());
    EXPECT_EQ(resultB, ErrorObject());
    EXPECT_EQ(outA, first);
    EXPECT_EQ(outB, second);
}

TEST_F(Resources, DownloadToFileWritesTheWholeResource)
{
    TemporaryFolder folder;
    const std::string content = randomBytes(1000000);
    const Resource resource = stored(content);
    // The parent folders do not exist yet and are created by the download.
    const fs::path target = folder.path() / "deeper" / "level" / "out.bin";
    EXPECT_EQ(session->downloadResourceToFile(resource, target), ErrorObject());
    EXPECT_EQ(readFile(target), content);
    // The target folder holds only the file itself, with nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // An empty id is refused with a message that names it.
    EXPECT_EQ(formatted(session->downloadResourceToFile(Resource::fromId(ResourceTypeEnum::WAVE, ""), target)),
              "could not find resource with resource_id ''");
}

TEST_F(Resources, FailedDownloadToFileLeavesAnExistingFileUntouched)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "keep.bin";
    writeFile(target, "precious");
    const Resource resource = stored(randomBytes(1000000));

    // Every get fails, so the download ends with the reply's error.
    router().setReplyOverride("/WAVE/get", {.mode = Mode::Failed,
                                            .error = ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "gone")});
    EXPECT_EQ(codeOf(session->downloadResourceToFile(resource, target)), ErrorCodeEnum::ID_NOT_FOUND);
    EXPECT_EQ(readFile(target), "precious");

    router().setReplyOverride("/WAVE/get", {.mode = Mode::NoReply});
    // Replies are dropped now, so the fixture's short time-out is set to end the wait quickly, and
    // the long one is put back after.
    session->setRequestTimeout(kRequestTimeout);
    EXPECT_EQ(codeOf(session->downloadResourceToFile(resource, target)), ErrorCodeEnum::OPERATION_TIMED_OUT);
    session->setRequestTimeout(kTransferTimeout);
    EXPECT_EQ(readFile(target), "precious");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);

    router().clearReplyOverrides();
    // With no overrides left, the same target is overwritten with the full million bytes.
    EXPECT_EQ(session->downloadResourceToFile(resource, target), ErrorObject());
    EXPECT_EQ(readFile(target).size(), 1000000u);
}

TEST_F(Resources, DownloadToAFolderCannotOpenTheFile)
{
    TemporaryFolder folder;
    const Resource resource = stored("abc");
    const ErrorObject result = session->downloadResourceToFile(resource, folder.path());
    EXPECT_EQ(codeOf(result), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    // The system text for a directory appears in the open error.
    EXPECT_EQ(formatted(result), "file '" + folder.path().string() + "' could not be opened: Is a directory");
}

TEST_F(Resources, UploadFromADeviceIsRefusedUnasked)
{
    // /dev/zero would be uploaded without end, /dev/null as an empty resource.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        // Both devices are refused at opening with the same message, before any create request.
        const auto refused = session->createResourceFromFile(ResourceTypeEnum::WAVE, device, "");
        ASSERT_FALSE(refused.has_value()) << device;
        EXPECT_EQ(formatted(refused.error()),
                  "file '" + std::string(device) + "' could not be opened: Is a character device");
    }
    EXPECT_TRUE(router().requests("/WAVE/create").empty());
}

namespace {

// Whether the FIFO holds all it can, read at this end.
bool full(int fifo)
{
    // The count stays 0 if the ioctl fails, which then reads as not full.
    int count = 0;
    ::ioctl(fifo, FIONREAD, &count);
    // FIONREAD gives the bytes waiting in the pipe and F_GETPIPE_SZ its capacity; both calls are
    // Linux-specific.
    return count >= ::fcntl(fifo, F_GETPIPE_SZ);
}

// Until the condition holds, within a wide bound.
bool eventually(const std::function<bool()>& condition)
{
    // Polls every 5 ms and gives up after 30 s, returning whether the condition ever held.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// One FIFO case: whether the transfer uploads from the FIFO or downloads into it, and whether a
// reader is opened for a download.
struct FifoCase {
    const char* name;
    bool upload;
    // The other end is opened and never read (for a download).
    bool stalledReader;
};

class FifoTransfers : public Resources, public ::testing::WithParamInterface<FifoCase> {};

} // namespace

// The other end of the FIFO never comes, or never reads: cancelling ends
// the transfer's wait, and it has made nothing.
TEST_P(FifoTransfers, CancellingEndsTheWaitForTheOtherEnd)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // The FIFO is the only entry in the folder, which the final check relies on.
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Beyond what the FIFO holds.
    const Resource resource = stored(randomBytes(1024 * 1024));
    // Opening the read end non-blocking succeeds at once, even though no writer exists yet.
    const int reader = c.stalledReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;

    std::promise<ErrorObject> outcome;
    auto ended = outcome.get_future();
    std::thread transfer([&] {
        if (c.upload) {
            const auto uploaded = session->createResourceFromFile(ResourceTypeEnum::WAVE, fifo, "");
            outcome.set_value(uploaded.has_value() ? ErrorObject() : uploaded.error());
        } else {
            outcome.set_value(session->downloadResourceToFile(resource, fifo));
        }
    });
    // With a stalled reader the test waits until the pipe is full; otherwise it waits until
    // `heldOpen` holds for the FIFO.
    const bool waiting = c.stalledReader ? eventually([&] { return full(reader); })
                                         : eventually([&] { return heldOpen(fifo); });
    // Cancellation is sent only after the transfer has been seen blocking.
    session->cancelPendingOperations();
    // The result is waited for with a bound, so a transfer that ignores the cancellation fails the
    // test instead of hanging it.
    const bool cancelled = ended.wait_for(30s) == std::future_status::ready;
    // A transfer that missed the cancellation is let go of, so that the test
    // can end.
    const int bothEnds = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ::close(bothEnds);
    if (reader >= 0) {
        ::close(reader);
    }
    transfer.join();

    EXPECT_TRUE(waiting);
    ASSERT_TRUE(cancelled);
    // A cancelled transfer reports STOPPED_MANUALLY.
    EXPECT_EQ(codeOf(ended.get()), ErrorCodeEnum::STOPPED_MANUALLY);
    // Only the stored resource remains, so a cancelled upload leaves no resource behind.
    EXPECT_EQ(router().resourceCount(ResourceTypeEnum::WAVE), 1u);
    // Only the FIFO remains, so a cancelled download leaves no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, FifoTransfers,
                         ::testing::Values(FifoCase{"upload_without_writer", true, false},
                                           FifoCase{"download_without_reader", false, false},
                                           FifoCase{"download_to_a_stalled_reader", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
