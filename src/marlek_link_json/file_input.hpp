#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

// Reading of the files the importers take, with their common errors:
// FILE_NOT_FOUND for a missing path or a directory, FILE_IS_EMPTY,
// FILE_COULD_NOT_BE_OPENED (also for a FIFO, a device or a socket, which
// "Is a FIFO", "Is a character device" and so on) and
// FILE_COULD_NOT_BE_READ (also when fewer bytes arrive than the size said).
// Every error but FILE_IS_EMPTY and a missing file shows the system's
// reason as its last parameter.
namespace FileInput {

// The first min(file size, limit) bytes of the file.
std::expected<std::string, ErrorObject> readBeginning(const std::filesystem::path& path, std::size_t limit);

// The whole file.
std::expected<std::string, ErrorObject> readWhole(const std::filesystem::path& path);

// FILE_COULD_NOT_BE_OPENED naming what it is ("Is a character device", "Is a
// block device") for a device, whose content has no end or whose reading
// acts on it; nothing for any other kind of node.
std::optional<ErrorObject> deviceRefusal(const std::filesystem::path& path, mode_t mode);

} // namespace FileInput
