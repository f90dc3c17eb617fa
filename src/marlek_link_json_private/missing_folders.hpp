#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <filesystem>
#include <vector>

// The folders a save creates above its file, removed again unless the save
// keeps them: a failed save leaves the folders as it found them.
//
// A folder that exists, or that cannot exist because a regular file stands
// in its path, is left alone: opening the file then reports why. When a
// folder cannot be made, the error is FILE_COULD_NOT_BE_WRITTEN,
// "file '{0}' could not be written: {1}: {2}" with the file, "could not
// create the folder '<folder>'" and the system's reason.
class MissingFolders {
public:
    MissingFolders() = default;
    ~MissingFolders();
    MissingFolders(const MissingFolders&) = delete;
    MissingFolders& operator=(const MissingFolders&) = delete;

    ErrorObject create(const std::filesystem::path& file);
    // The save has succeeded (or its file has been replaced): the folders stay.
    void keep() { made.clear(); }

private:
    // Outermost first.
    std::vector<std::filesystem::path> made;
};
