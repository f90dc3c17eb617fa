/*
 * Turns .mrb data, held in memory or read from a file, into a dataset or into file info. Each
 * entry point runs inside ThrownFailure::caught, so failures come back as an ErrorObject. The file
 * variants read bytes through FileInput and then pass them to the memory variants. The memory
 * variants call Mrb::readDataset or Mrb::readFileInfo and treat any error code other than NONE as
 * failure. The only state is the protocol-mismatch flag, which each dataset import reads.
 */
#include "marlek_link_json/mrb/mrb_importer.hpp"

#include "marlek_link_json/file_input.hpp"
#include "marlek_link_json/mrb/mrb_reader.hpp"
#include "marlek_link_json/thrown_failure.hpp"

#include <cstddef>
#include <string>
#include <utility>

namespace {

// Largest number of bytes readFileInfo reads, so the metadata and its 0x00 separator must lie
// within it; the error message at the check below repeats this number.
constexpr std::size_t FILE_INFO_PREFIX = 65536;

} // namespace

MrbImporter::MrbImporter(bool ignoreProtocolVersionMismatch)
    : ignoreProtocolVersionMismatch(ignoreProtocolVersionMismatch)
{
}

void MrbImporter::setIgnoreProtocolVersionMismatch(bool ignore)
{
    ignoreProtocolVersionMismatch = ignore;
}

bool MrbImporter::getIgnoreProtocolVersionMismatch() const
{
    return ignoreProtocolVersionMismatch;
}

std::expected<std::shared_ptr<DataSet>, ErrorObject> MrbImporter::importFromMemory(std::string_view data) const
{
    return ThrownFailure::caught([&]() -> std::expected<std::shared_ptr<DataSet>, ErrorObject> {
        std::shared_ptr<DataSet> dataset;
        // The reader fills dataset through its out-parameter, and the returned code alone tells
        // success.
        if (ErrorObject error = Mrb::readDataset(data, ignoreProtocolVersionMismatch, dataset);
            error.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return std::unexpected(std::move(error));
        }
        return dataset;
    });
}

std::expected<std::shared_ptr<DataSet>, ErrorObject> MrbImporter::importFromFile(const std::filesystem::path& path) const
{
    return ThrownFailure::caught([&]() -> std::expected<std::shared_ptr<DataSet>, ErrorObject> {
        // The whole file is held in memory before parsing starts.
        auto content = FileInput::readWhole(path);
        if (!content) {
            return std::unexpected(std::move(content.error()));
        }
        return importFromMemory(*content);
    });
}

std::expected<MrbFileInfo, ErrorObject> MrbImporter::readFileInfoFromMemory(std::string_view data) const
{
    return ThrownFailure::caught([&]() -> std::expected<MrbFileInfo, ErrorObject> {
        MrbFileInfo info;
        if (ErrorObject error = Mrb::readFileInfo(data, info); error.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return std::unexpected(std::move(error));
        }
        return info;
    });
}

std::expected<MrbFileInfo, ErrorObject> MrbImporter::readFileInfo(const std::filesystem::path& path) const
{
    return ThrownFailure::caught([&]() -> std::expected<MrbFileInfo, ErrorObject> {
        auto prefix = FileInput::readBeginning(path, FILE_INFO_PREFIX);
        if (!prefix) {
            return std::unexpected(std::move(prefix.error()));
        }
        // A file with no zero byte in its first 65536 bytes is refused here with its own message.
        // For example, 70000 bytes of metadata leave no separator in the prefix, so the reader
        // never sees a cut-off header.
        if (prefix->find('\0') == std::string::npos) {
            return std::unexpected(ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                                               "resource content invalid: {0}",
                                               "no metadata/payload separator (0x00) within the first 65536 bytes: "
                                               "not a valid 'With Metadata' (.mrb) file"));
        }
        return readFileInfoFromMemory(*prefix);
    });
}

ErrorObject MrbImporter::makeTypeMismatchError()
{
    return ErrorObject(ErrorCodeEnum::RESOURCE_CONTENT_INVALID, "resource content invalid: {0}",
                       "imported dataset type does not match the requested type");
}
