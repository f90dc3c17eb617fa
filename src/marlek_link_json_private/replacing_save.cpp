/*
 * Saves a text through an AtomicFileWriter that makes the missing folders, writes the text's
 * parts, then prepares and publishes the file. Failures become the exporter's errors carrying the
 * writer's reason, and exceptions become errors at the entry point.
 */
#include "marlek_link_json_private/replacing_save.hpp"

#include "marlek_link_json/atomic_file_writer.hpp"
#include "marlek_link_json_private/missing_folders.hpp"
#include "marlek_link_json/thrown_failure.hpp"

#include <exception>
#include <new>

namespace MXml {

namespace {

ErrorObject writeReplacing(const std::filesystem::path& path, const SavedText& text)
{
    MissingFolders folders;
    AtomicFileWriter writer(path);
    if (ErrorObject opened = writer.open(&folders); opened.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
        // A folder that could not be made says so itself.
        if (opened.getErrorCodeEnum() == ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN) {
            return opened;
        }
        return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED, "file '{0}' could not be opened: {1}: {2}",
                           path.string(), "could not open the file for writing", writer.failureReason());
    }
    ErrorObject committed;
    text([&](std::string_view part) {
        // Once a write has failed, each later part is refused, even if the text ignores the first
        // false and keeps calling.
        if (committed.getErrorCodeEnum() != ErrorCodeEnum::NONE) {
            return false;
        }
        committed = writer.write(part.data(), part.size());
        return committed.getErrorCodeEnum() == ErrorCodeEnum::NONE;
    });
    // Each step runs only when every step before it succeeded, so committed holds the first
    // failure.
    if (committed.getErrorCodeEnum() == ErrorCodeEnum::NONE) {
        committed = writer.prepare();
    }
    if (committed.getErrorCodeEnum() == ErrorCodeEnum::NONE) {
        committed = writer.publish();
    }
    // A publish that failed after its rename has still replaced the file, so the folders stay and
    // that error is returned as it is.
    if (committed.getErrorCodeEnum() == ErrorCodeEnum::NONE || writer.replaced()) {
        folders.keep();
        return committed;
    }
    return ErrorObject(ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN, "file '{0}' could not be written: {1}: {2}",
                       path.string(), "an error occurred while writing the file", writer.failureReason());
}

} // namespace

ErrorObject saveReplacing(const std::filesystem::path& path, const SavedText& text)
{
    // What text throws leaves writeReplacing after folders is destroyed, so the folders it made
    // are removed again.
    try {
        return writeReplacing(path, text);
    } catch (const std::bad_alloc&) {
        return ThrownFailure::outOfMemory();
    } catch (const std::exception& e) {
        return ThrownFailure::unexpected(e);
    }
}

} // namespace MXml
