/*
 * Handles workstation resources through requests named "/<type>/<verb>": list, create, append,
 * get, info, download and delete. An upload reads the file in 4 MiB blocks, and appendToResource
 * sends each block as base64 chunks of at most DATA_CHUNK_SIZE_LIMIT bytes. Content comes back in
 * two ways: retrieveResource pages through "get" requests, while retrieveFullResource sends one
 * "download" request and waits for the content to reach a receiver held in the pending-download
 * slot. SessionTransferStop links a transfer's stop to the session's cancellations.
 * downloadResourceToFile writes the content through AtomicFileWriter, which replaces the target
 * only once the file is complete.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_process/wait_for_graph.hpp"

#include "marlek_json_common/json_common/logging/error_factory_json.hpp"
#include "marlek_json_common/json_common/resources/resourceinfo_json.hpp"
#include "marlek_json_common/json_common/text/base64.hpp"
#include "marlek_json_common/json_common/text/format.hpp"
#include "marlek_link_json/atomic_file_writer.hpp"
#include "marlek_link_json/link_ll_session_timing.hpp"
#include "marlek_link_json_private/transfer_stop.hpp"
#include "marlek_link_json_private/upload_source.hpp"
#include "marlek_link_json_private/missing_folders.hpp"
#include "marlek_link_json_private/publication_hold.hpp"

#include <boost/json.hpp>

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

namespace {

// 4 MiB; each block may still be sent as several chunks by appendToResource.
constexpr std::size_t kFileBlockSize = 4194304;

ErrorObject contentInvalid(std::string_view what)
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}", std::string(what));
}

ErrorObject unexpected(std::string_view what)
{
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}", std::string(what));
}

// Appends the file's content to the resource block by block.
ErrorObject uploadFile(LinkJsonSession& session, const UploadSource& source, TransferStop& stop,
                       const Resource& resource)
{
    std::vector<char> block;
    for (;;) {
        const std::expected<bool, ErrorObject> ended = source.readBlock(block, kFileBlockSize, stop);
        if (!ended) {
            return ended.error();
        }
        if (!block.empty()) {
            if (ErrorObject appended = session.appendToResource(resource, block);
                appended.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
                // Chunks appended before a failure stay in the resource; createResourceFromFile
                // deletes it.
                return appended;
            }
        }
        if (*ended) {
            // A stop that came meanwhile is not taken back by the upload's end.
            return stop.stopped() ? stop.error() : ErrorObject();
        }
    }
}

// A transfer's stop, stopped as the session's other pending operations are
// cancelled (cancelPendingOperations, a lost connection, the shut-down), with
// the error they get.
class SessionTransferStop {
public:
    explicit SessionTransferStop(LinkJsonSession& session)
        : session(session), transferStop(std::make_shared<TransferStop>()),
          onCancel(std::make_shared<LinkJsonSession::PendingOperation>(
              [stop = transferStop](LinkJsonSession::CancellationReason reason) {
                  // A cancellation by the user stops with STOPPED_MANUALLY; any other reason stops
                  // with CONNECTION_WAS_CLOSED.
                  stop->stop(reason == LinkJsonSession::CancellationReason::CANCELLED_BY_USER
                                 ? ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>()
                                 : ErrorFactory::makeError<ErrorCodeEnum::CONNECTION_WAS_CLOSED>());
              }))
    {
        session.addPendingOperation(onCancel);
    }
    ~SessionTransferStop() { session.deletePendingOperation(onCancel); }
    SessionTransferStop(const SessionTransferStop&) = delete;
    SessionTransferStop& operator=(const SessionTransferStop&) = delete;

    TransferStop& operator*() const { return *transferStop; }
    TransferStop* operator->() const { return transferStop.get(); }

private:
    LinkJsonSession& session;
    // Shared with the cancellation, which may run after this has gone.
    const std::shared_ptr<TransferStop> transferStop;
    const std::shared_ptr<LinkJsonSession::PendingOperation> onCancel;
};

} // namespace

// Keys are copied after "do", so a "do" among them would replace the command.
boost::json::object LinkJsonSession::resourceRequest(ResourceTypeEnum type, std::string_view verb,
                                                     boost::json::object keys)
{
    boost::json::object request;
    request["do"] = mfmt::format("/{}/{}", resourceTypeName(type), verb);
    for (auto& [key, value] : keys) {
        request[key] = std::move(value);
    }
    return request;
}

boost::json::object LinkJsonSession::sendResourceRequest(ResourceTypeEnum type, std::string_view verb,
                                                         boost::json::object keys, int timeout)
{
    return sendRequest(resourceRequest(type, verb, std::move(keys)), timeout);
}

std::expected<std::vector<Resource>, ErrorObject> LinkJsonSession::getResourceList(ResourceTypeEnum type)
{
    // A successful reply without a "resources" array yields an empty list rather than an error.
    const boost::json::object reply = sendResourceRequest(type, "list", {});
    if (!wasSuccessful(reply)) {
        return std::unexpected(getError(reply));
    }
    std::vector<Resource> resources;
    const auto* list = reply.if_contains("resources");
    if (list && list->is_array()) {
        for (const auto& element : list->get_array()) {
            resources.emplace_back(boost::json::value_to<ResourceInfo>(element));
        }
    }
    return resources;
}

Resource LinkJsonSession::createResource(ResourceTypeEnum type, std::string_view name)
{
    // Any failure yields a default Resource, and the workstation's error is dropped; callers test
    // isValid().
    const boost::json::object reply = sendResourceRequest(type, "create", {{"name", name}});
    const auto* description = reply.if_contains("resource");
    if (wasSuccessful(reply) && description && description->is_object()) {
        return Resource(boost::json::value_to<ResourceInfo>(*description));
    }
    return Resource();
}

std::expected<Resource, ErrorObject> LinkJsonSession::createResourceFromFile(ResourceTypeEnum type,
                                                                             const std::filesystem::path& path,
                                                                             std::string_view name)
{
    const SessionTransferStop stop(*this);
    const UploadSource source(path);
    // A refusal from the source is returned as an error, whereas a file that could not be opened
    // returns an invalid Resource as a value.
    if (source.refusal()) {
        return std::unexpected(*source.refusal());
    }
    if (!source.isOpen()) {
        std::cerr << "Error: Could not open file: " << path.string() << std::endl;
        return Resource();
    }
    // A FIFO's writer may never come: until it has, there is no resource
    // to delete after a stop.
    if (auto ready = source.waitForContent(*stop); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    // An empty name falls back to the file's name without its folders.
    const std::string resourceName = name.empty() ? path.filename().string() : std::string(name);
    Resource resource = createResource(type, resourceName);
    if (!resource.isValid()) {
        // A failed create is returned as the invalid Resource itself, not as an error.
        return resource;
    }
    ErrorObject uploaded = uploadFile(*this, source, *stop, resource);
    if (uploaded.getErrorCodeEnum() == ErrorCodeEnum::NONE) {
        return resource;
    }
    // A partly uploaded resource would pass for the file's content. After a
    // cancellation the caller is not kept waiting for its deletion.
    if (stop->stopped() || uploaded.getErrorCodeEnum() == ErrorCodeEnum::STOPPED_MANUALLY) {
        sendRequest(resourceRequest(type, "delete", {{"resource_id", resource.getResourceId()}}), ReplyCallback(),
                    -1);
    } else {
        deleteResource(resource);
    }
    return std::unexpected(std::move(uploaded));
}

ErrorObject LinkJsonSession::appendToResource(const Resource& resource, const std::vector<char>& content)
{
    // Empty content sends nothing and succeeds. With a limit of L, 2.5 L bytes go out as three
    // requests of L, L and 0.5 L. The first failure ends the loop.
    for (std::size_t offset = 0; offset < content.size(); offset += Resource::DATA_CHUNK_SIZE_LIMIT) {
        const std::size_t size = std::min(Resource::DATA_CHUNK_SIZE_LIMIT, content.size() - offset);
        const boost::json::object reply =
            sendResourceRequest(resource.getType(), "append",
                                {{"resource_id", resource.getResourceId()},
                                 {"data", base64::encode(std::string_view(content.data() + offset, size))}});
        if (!wasSuccessful(reply)) {
            return getError(reply);
        }
    }
    return ErrorObject();
}

ErrorObject LinkJsonSession::retrieveResource(const Resource& resource, std::vector<char>& output, std::size_t limit,
                                              std::size_t offset)
{
    // A limit of 0 asks for everything from the offset on. Output is appended to, never cleared.
    std::size_t wanted = limit == 0 ? std::numeric_limits<std::size_t>::max() : limit;
    // Example: with limit 5 and a resource of 10 bytes at offset 0, the first request asks for 5
    // bytes. Five arrive, wanted becomes min(5, 10 − 0) = 5, and the call returns.
    std::size_t chunk = (limit == 0 || limit >= Resource::DATA_CHUNK_SIZE_LIMIT) ? Resource::DATA_CHUNK_SIZE_LIMIT
                                                                                  : limit;
    // Without a limit the handle's known size bounds what is fetched; a
    // workstation claiming more is not believed.
    const std::uint64_t knownSize = resource.getSize();
    std::size_t received = 0;
    std::vector<char> decoded;
    for (;;) {
        const boost::json::object reply = sendResourceRequest(
            resource.getType(), "get",
            {{"resource_id", resource.getResourceId()}, {"offset", offset + received}, {"limit", chunk}});
        if (!wasSuccessful(reply)) {
            return getError(reply);
        }
        const auto* data = reply.if_contains("data");
        const auto* totalSize = reply.if_contains("resource_total_size");
        if (!data || !data->is_string() || !totalSize || !totalSize->is_number()) {
            return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", "incomplete json object received");
        }
        // A stray character would otherwise end the chunk early, unnoticed.
        if (std::optional<std::string> refusal = base64::decode(data->get_string(), base64::Policy::Strict, decoded)) {
            return contentInvalid(*refusal);
        }
        const std::size_t count = decoded.size();
        // A chunk larger than requested is refused rather than trimmed.
        if (count > chunk) {
            return contentInvalid("more data received than requested");
        }
        received += count;
        const auto total = boost::json::value_to<std::uint64_t>(*totalSize);
        // Checked before the subtraction below, which would otherwise wrap around.
        if (total < offset) {
            return unexpected("offset beyond resource size");
        }
        if (limit == 0 && knownSize != 0 && total > knownSize) {
            return contentInvalid("resource larger than its known size");
        }
        output.insert(output.end(), decoded.begin(), decoded.end());
        // The resource's reported size can shrink what is still wanted, but never raise it above
        // the limit.
        wanted = std::min<std::uint64_t>(wanted, total - offset);
        if (received >= wanted) {
            return ErrorObject();
        }
        // A reply without content would otherwise be asked again forever.
        if (count == 0) {
            return contentInvalid("no data received");
        }
        // The next request asks only for what is still missing, capped at the chunk limit.
        chunk = std::min(wanted - received, Resource::DATA_CHUNK_SIZE_LIMIT);
    }
}

ErrorObject LinkJsonSession::getUpdatedResourceInfo(Resource& resource)
{
    const boost::json::object reply =
        sendResourceRequest(resource.getType(), "info", {{"resource_id", resource.getResourceId()}});
    if (!wasSuccessful(reply)) {
        return getError(reply);
    }
    const auto* description = reply.if_contains("resource");
    if (!description || !description->is_object()) {
        return ErrorObject(ErrorCodeEnum::PROPERTY_OBJECT_MISSING, "property '{0}' missing or not an object",
                           "resource");
    }
    ResourceInfo info = boost::json::value_to<ResourceInfo>(*description);
    // A reply about another resource is refused, and the handle is changed only on full success.
    if (info.resource_id != resource.getResourceId()) {
        return ErrorObject(ErrorCodeEnum::JSON_MALFORMED, "json malformed: {0}", "resource");
    }
    resource.setResourceInfo(std::move(info));
    return ErrorObject();
}

ErrorObject LinkJsonSession::retrieveFullResource(Resource& resource, std::string& output, std::size_t maximumSize)
{
    // Only one full download runs at a time, since the session has a single pending-download slot.
    std::lock_guard downloadLock(fullDownloadMutex);
    // A size of 0 may just mean unknown, so it is refreshed once. A resource still empty after
    // that yields empty output without a download.
    if (resource.getSize() == 0) {
        ErrorObject refreshed = getUpdatedResourceInfo(resource);
        if (refreshed.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return refreshed;
        }
        if (resource.getSize() == 0) {
            output.clear();
            return ErrorObject();
        }
    }
    // Example: a size of 10 with a maximum of 8 is refused before anything is fetched.
    if (maximumSize != 0 && resource.getSize() > maximumSize) {
        return ErrorObject(ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH,
                           "parameter '{0}' is too high: '{1}' {2} '{3}' must be false", "limit",
                           static_cast<double>(resource.getSize()), ">", static_cast<double>(maximumSize));
    }

    // Content longer than the resource's size is taken as it comes; the
    // caller's maximum alone bounds what may be held in memory. The receiver
    // is called outside the download lock and may be called after this has
    // returned (a failed request lets go of it while the content or a
    // cancellation is being delivered): it keeps what it receives in a
    // place of its own.
    struct Delivery {
        OncePromise<std::optional<ErrorObject>> outcome;
        std::string content;
    };
    // For the request and the delivery alike, which only this session's
    // thread reads.
    const WaitForGraph::AnswerWait answer(sessionIdentity);
    if (answer.closesRing()) {
        return answersWaitForEachOther();
    }
    const auto delivery = std::make_shared<Delivery>();
    auto outcome = delivery->outcome.getFuture();
    auto receiver = std::make_shared<DownloadCallback>(
        [delivery, maximumSize](std::string&& content, std::optional<ErrorObject> error) {
            // The maximum is checked again on the content itself, since it may exceed the size
            // known when the call began.
            if (!error && maximumSize != 0 && content.size() > maximumSize) {
                error = contentInvalid("downloaded resource size invalid");
            }
            if (!error) {
                delivery->content = std::move(content);
            }
            delivery->outcome.offer(std::move(error));
        });
    // Installed before the request, so content arriving right after the reply finds its receiver.
    setPendingDownload(receiver);

    const boost::json::object reply =
        sendResourceRequest(resource.getType(), "download", {{"resource_id", resource.getResourceId()}},
                            static_cast<int>(3 * requestTimeout.load().count()));
    if (!wasSuccessful(reply)) {
        // The slot is cleared, but the receiver may still run; it writes only into the shared
        // Delivery.
        deletePendingDownload();
        return getError(reply);
    }
    // Waits for the receiver, the data-wait time-out or a cancellation. An error whose code is
    // NONE counts as success.
    if (const std::optional<ErrorObject> error = outcome.get();
        error && error->getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        return *error;
    }
    output = std::move(delivery->content);
    // Content shorter than the size is refused; longer content is kept.
    if (output.size() < resource.getSize()) {
        return contentInvalid("downloaded resource size invalid");
    }
    return ErrorObject();
}

void LinkJsonSession::setPendingDownload(const std::shared_ptr<DownloadCallback>& callback)
{
    // The time-out handle is not kept, so it is never cancelled. On expiry it acts only if this
    // callback still holds the slot, so after replacement or delivery it does nothing.
    startTimeout(LinkLlSessionTiming::current().downloadDataWait, [this, callback] {
        {
            std::lock_guard lock(pendingDownloadMutex);
            if (pendingDownload != callback) {
                return;
            }
            pendingDownload.reset();
        }
        (*callback)(std::string(), ErrorFactory::makeError<ErrorCodeEnum::OPERATION_TIMED_OUT>());
    });
    std::shared_ptr<DownloadCallback> replaced; // let go of outside the lock
    bool refused = false;
    {
        std::lock_guard lock(pendingDownloadMutex);
        refused = shutDownRequested;
        if (!refused) {
            // A receiver already in the slot is dropped without being called.
            replaced = std::exchange(pendingDownload, callback);
        }
    }
    // After shut-down the receiver is told at once, and the caller's wait ends.
    if (refused) {
        (*callback)(std::string(), ErrorFactory::makeError<ErrorCodeEnum::STOPPED_MANUALLY>());
    }
}

void LinkJsonSession::deletePendingDownload()
{
    std::shared_ptr<DownloadCallback> removed; // let go of outside the lock
    {
        std::lock_guard lock(pendingDownloadMutex);
        removed = std::exchange(pendingDownload, nullptr);
    }
}

ErrorObject LinkJsonSession::downloadResourceToFile(const Resource& resource, const std::filesystem::path& path)
{
    // The refresh works on a copy, so the caller's handle is not changed.
    Resource refreshed = resource;
    // Any other failure leaves the handle as it was, which is read as it is.
    if (ErrorObject refresh = getUpdatedResourceInfo(refreshed);
        refresh.getErrorCodeEnum() == ErrorCodeEnum::STOPPED_MANUALLY) {
        return refresh;
    }
    // Detected through the refreshed copy's empty id.
    if (refreshed.getResourceId().empty()) {
        return ErrorObject(ErrorCodeEnum::ID_NOT_FOUND, "could not find {0} with {1} '{2}'", "resource",
                           "resource_id", resource.getResourceId());
    }
    try {
        // The content goes to a file of its own next to the target and
        // replaces the target only once complete: a failed or stopped
        // download leaves an existing file, and the folders, as they were.
        // A FIFO's reader, and room in it, are waited for until the stop.
        MissingFolders folders;
        const SessionTransferStop stop(*this);
        auto writer = std::make_unique<AtomicFileWriter>(path);
        writer->stopWith(*stop);
        if (ErrorObject opened = writer->open(&folders); opened.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            // When the stop caused a failure, the stop's error is preferred over the writer's.
            return stop->stopped() ? stop->error() : opened;
        }
        std::vector<char> buffer;
        // The whole content is held in memory before anything is written.
        if (ErrorObject retrieved = retrieveResource(refreshed, buffer, 0, 0);
            retrieved.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return retrieved;
        }
        if (stop->stopped()) {
            return stop->error();
        }
        ErrorObject prepared = writer->prepare(buffer.data(), buffer.size());
        // Once the writer has replaced the target, the folders it created are kept, even on
        // failure.
        if (writer->replaced()) {
            folders.keep();
        }
        if (prepared.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return stop->stopped() ? stop->error() : prepared;
        }
        // With a hold active and a writer that does not write in place, publishing is handed to
        // the hold, and this returns success without publishing.
        if (PublicationHold* hold = PublicationHold::current(); hold != nullptr && !writer->writesInPlace()) {
            hold->take(std::move(writer), std::move(folders));
            return ErrorObject();
        }
        // A stop during prepare still prevents publishing.
        if (stop->stopped()) {
            return stop->error();
        }
        ErrorObject published = writer->publish();
        if (writer->replaced()) {
            folders.keep();
        }
        return published;
    } catch (const std::exception& e) {
        // Exceptions from the file code are turned into UNEXPECTED_EXCEPTION.
        return unexpected(e.what());
    }
}

ErrorObject LinkJsonSession::deleteResource(const Resource& resource)
{
    const boost::json::object reply =
        sendResourceRequest(resource.getType(), "delete", {{"resource_id", resource.getResourceId()}});
    return wasSuccessful(reply) ? ErrorObject() : getError(reply);
}
