#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

class TransferStop;

// The file a resource is made from, read as a stream: a FIFO as its writer
// writes, to the end of what it writes; any other file as it is. Opening
// never waits for a FIFO's writer; reading waits for it and for its data
// until the stop. A device is refused, before and after it is opened: its
// content has no end, or reading it acts on it.
class UploadSource {
public:
    explicit UploadSource(const std::filesystem::path& path);
    ~UploadSource();
    UploadSource(const UploadSource&) = delete;
    UploadSource& operator=(const UploadSource&) = delete;

    // False when the file could not be opened (errno said why) or is a
    // device.
    bool isOpen() const { return descriptor >= 0; }
    // For a device: FILE_COULD_NOT_BE_OPENED saying what it is.
    const std::optional<ErrorObject>& refusal() const { return refused; }

    // Until there is something to read, or the end: for a FIFO, until a
    // writer has come. The stop's error once stopped.
    std::expected<void, ErrorObject> waitForContent(TransferStop& stop) const;
    // Fills the block up to its size, or less at the end of the file, which
    // is then true. FILE_COULD_NOT_BE_READ when a read fails; the stop's
    // error once stopped.
    std::expected<bool, ErrorObject> readBlock(std::vector<char>& block, std::size_t size, TransferStop& stop) const;

private:
    ErrorObject readFailure(int error) const;

    std::filesystem::path path;
    std::optional<ErrorObject> refused;
    int descriptor = -1;
};
