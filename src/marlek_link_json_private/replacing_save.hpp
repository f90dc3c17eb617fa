#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace MXml {

// What a save writes: it hands its text to `output` part by part, in
// order, and stops once output returns false (the save has failed).
using SavedText = std::function<void(const std::function<bool(std::string_view part)>& output)>;

// Writes `text` to `path` as a save of the exporter does
// (MXmlExporter::saveAsFileStandalone): missing folders are made, and an
// existing file is replaced whole once the text is on the disk
// (AtomicFileWriter). Its failures are the exporter's: the text ends with
// the system's reason, which tells a full disk from a missing permission;
// what `text` throws fails the save, as the writer's own failures do;
// the parameters before it are the ones callers have always seen. It only
// touches the file system, so a caller may run it while other work goes on
// (the Python module lets other threads run meanwhile).
ErrorObject saveReplacing(const std::filesystem::path& path, const SavedText& text);

} // namespace MXml
