/*
 * Wraps each MarlekLink call so that a failed result is thrown as a MarlekLinkException carrying
 * its error object, while a successful one is returned unchanged. Most methods go through
 * throwIfFailed, which throws on any code but NONE. doJob, waitForJobToFinish and the job error
 * inside getJobResultData go through throwUnlessSuppressed instead, which also returns codes held
 * in the SuppressedCodes set. That set is reached through a shared_ptr and guarded by its mutex;
 * suppressDoJobException and enableDoJobException change it, and isDoJobExceptionSuppressed reads
 * it. When the mutex reports it was inherited by fork, changes are skipped and reads answer from
 * the two stop codes alone.
 */
#include "marlek_link/marlek_link_exc.hpp"

#include "marlek_process/kept_forever.hpp"
#include "marlek_link_json/jobs/dataset/dataset.hpp"

namespace {

// A result whose code is NONE is returned as is, so the caller can still read it.
ErrorObject throwIfFailed(ErrorObject result)
{
    if (result.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        throw MarlekLinkException(result);
    }
    return result;
}

// The same rule for results that carry a value: an empty expected throws its error, and a filled
// one is returned untouched.
template <typename T>
std::expected<T, ErrorObject> throwIfFailed(std::expected<T, ErrorObject> result)
{
    if (!result) {
        throw MarlekLinkException(result.error());
    }
    return result;
}

} // namespace

ErrorObject MarlekLinkExc::connect()
{
    return throwIfFailed(MarlekLink::connect());
}

MarlekLinkExc::~MarlekLinkExc()
{
    // Only in that case is the set handed to keepForever; otherwise it is freed with the last
    // shared_ptr, which a running doJob or its siblings may still hold.
    if (suppressedCodes->mutex.inheritedByFork()) {
        // A parent thread may have been changing it at the fork.
        keepForever(suppressedCodes);
    }
}

bool MarlekLinkExc::SuppressedCodes::contains(ErrorCodeEnum code) const
{
    // The answer matches the set's default members and takes no lock, so a lock left held across
    // the fork cannot block it.
    if (mutex.inheritedByFork()) {
        // A parent thread may have been changing the set at the fork.
        return code == ErrorCodeEnum::STOP_CONDITION_TRIGGERED || code == ErrorCodeEnum::STOPPED_MANUALLY;
    }
    std::lock_guard lock(mutex);
    return codes.contains(code);
}

ErrorObject MarlekLinkExc::throwUnlessSuppressed(const SuppressedCodes& suppressed, ErrorObject result)
{
    const ErrorCodeEnum code = result.getErrorCodeEnum();
    // With the default set, STOPPED_MANUALLY comes back to the caller as a returned object, while
    // any other failing code throws.
    if (code != ErrorCodeEnum::NONE && !suppressed.contains(code)) {
        throw MarlekLinkException(result);
    }
    return result;
}

// These three keep the set while they run: the link may be gone when the
// base call returns.
ErrorObject MarlekLinkExc::doJob(AbstractMeasurementJob& job)
{
    const std::shared_ptr<const SuppressedCodes> suppressed = suppressedCodes;
    return throwUnlessSuppressed(*suppressed, MarlekLink::doJob(job));
}

ErrorObject MarlekLinkExc::waitForJobToFinish(AbstractMeasurementJob& job)
{
    const std::shared_ptr<const SuppressedCodes> suppressed = suppressedCodes;
    return throwUnlessSuppressed(*suppressed, MarlekLink::waitForJobToFinish(job));
}

std::expected<std::shared_ptr<DataSet>, ErrorObject> MarlekLinkExc::getJobResultData(AbstractMeasurementJob& job)
{
    const std::shared_ptr<const SuppressedCodes> suppressed = suppressedCodes;
    auto result = throwIfFailed(MarlekLink::getJobResultData(job));
    // A successful result holding a null pointer is still thrown, as UNKNOWN_ERR, so the job check
    // below never dereferences a null DataSet.
    if (!*result) {
        throw MarlekLinkException(ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, "an unknown error occured"));
    }
    // The data came back, but the job that produced them may have failed.
    throwUnlessSuppressed(*suppressed, (*result)->getJobInfo().error);
    // The data are returned even when the job's error was suppressed, so the caller must read
    // getJobInfo().error to tell a stopped job from a finished one.
    return result;
}

ErrorObject MarlekLinkExc::checkJobParameters(AbstractMeasurementJob& job)
{
    return throwIfFailed(MarlekLink::checkJobParameters(job));
}

std::expected<SettingsSet, ErrorObject> MarlekLinkExc::getSettings()
{
    return throwIfFailed(MarlekLink::getSettings());
}

std::expected<std::vector<JobInfo>, ErrorObject> MarlekLinkExc::getJobInfoList(bool excludeFinished)
{
    return throwIfFailed(MarlekLink::getJobInfoList(excludeFinished));
}

std::expected<JobInfo, ErrorObject> MarlekLinkExc::getJobInfo(AbstractMeasurementJob& job)
{
    return throwIfFailed(MarlekLink::getJobInfo(job));
}

std::expected<WorkstationInfo, ErrorObject> MarlekLinkExc::getWorkstationInfo()
{
    return throwIfFailed(MarlekLink::getWorkstationInfo());
}

std::expected<WorkstationStatus, ErrorObject> MarlekLinkExc::getWorkstationStatus()
{
    return throwIfFailed(MarlekLink::getWorkstationStatus());
}

std::expected<WebsocketConnectionInfo, ErrorObject> MarlekLinkExc::getOwnConnectionInfo()
{
    return throwIfFailed(MarlekLink::getOwnConnectionInfo());
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> MarlekLinkExc::getWorkstationConnectionList()
{
    return throwIfFailed(MarlekLink::getWorkstationConnectionList());
}

ErrorObject MarlekLinkExc::dropWorkstationConnection(const WebsocketConnectionInfo& info)
{
    return throwIfFailed(MarlekLink::dropWorkstationConnection(info));
}

std::expected<Resource, ErrorObject> MarlekLinkExc::createResource(ResourceTypeEnum type, std::string_view name)
{
    return throwIfFailed(MarlekLink::createResource(type, name));
}

std::expected<Resource, ErrorObject> MarlekLinkExc::createResourceFromFile(ResourceTypeEnum type,
                                                                           const std::filesystem::path& path,
                                                                           std::string_view name)
{
    return throwIfFailed(MarlekLink::createResourceFromFile(type, path, name));
}

ErrorObject MarlekLinkExc::appendToResource(const Resource& resource, const std::vector<char>& content)
{
    return throwIfFailed(MarlekLink::appendToResource(resource, content));
}

ErrorObject MarlekLinkExc::retrieveResource(const Resource& resource, std::vector<char>& output, std::size_t limit,
                                            std::size_t offset)
{
    return throwIfFailed(MarlekLink::retrieveResource(resource, output, limit, offset));
}

ErrorObject MarlekLinkExc::downloadResourceToFile(const Resource& resource, const std::filesystem::path& path)
{
    return throwIfFailed(MarlekLink::downloadResourceToFile(resource, path));
}

ErrorObject MarlekLinkExc::deleteResource(const Resource& resource)
{
    return throwIfFailed(MarlekLink::deleteResource(resource));
}

std::expected<std::vector<Resource>, ErrorObject> MarlekLinkExc::getAvailableResources(ResourceTypeEnum type)
{
    return throwIfFailed(MarlekLink::getAvailableResources(type));
}

ErrorObject MarlekLinkExc::getUpdatedResourceInfo(Resource& resource)
{
    return throwIfFailed(MarlekLink::getUpdatedResourceInfo(resource));
}

void MarlekLinkExc::suppressDoJobException(ErrorCodeEnum code)
{
    // In a child made by fork the insert is skipped without notice, and contains keeps answering
    // from the defaults.
    if (!suppressedCodes->mutex.inheritedByFork()) {
        std::lock_guard lock(suppressedCodes->mutex);
        suppressedCodes->codes.insert(code);
    }
}

void MarlekLinkExc::enableDoJobException(ErrorCodeEnum code)
{
    // Erasing a code that is not in the set leaves the set unchanged.
    if (!suppressedCodes->mutex.inheritedByFork()) {
        std::lock_guard lock(suppressedCodes->mutex);
        suppressedCodes->codes.erase(code);
    }
}

// Goes through contains, so a link inherited by fork answers from the two default stop codes.
bool MarlekLinkExc::isDoJobExceptionSuppressed(ErrorCodeEnum code) const
{
    return suppressedCodes->contains(code);
}
