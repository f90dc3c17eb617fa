#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"
#include "marlek_link_json/atomic_file_writer.hpp"

#include <filesystem>
#include <string>

namespace file_test {

// Writes `content` to `path` as the exporters do.
inline ErrorObject save(const std::filesystem::path& path, const std::string& content)
{
    AtomicFileWriter writer(path);
    if (ErrorObject opened = writer.open(); opened != ErrorObject()) {
        return opened;
    }
    return writer.commit(content.data(), content.size());
}

} // namespace file_test
