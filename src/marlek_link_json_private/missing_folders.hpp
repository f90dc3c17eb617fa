#pragma once

#include "marlek_link_json_private/owned_descriptor.hpp"

#include <string>
#include <vector>

// The folders a save makes above its file (see SavePlace::find), removed
// again unless the save keeps them: a failed save leaves the folders as it
// found them. Each is made and removed through the descriptor of the folder
// that holds it, never by its path's name.
class MissingFolders {
public:
    MissingFolders() = default;
    ~MissingFolders();
    MissingFolders(MissingFolders&&) = default;
    MissingFolders& operator=(MissingFolders&&) = delete;
    MissingFolders(const MissingFolders&) = delete;
    MissingFolders& operator=(const MissingFolders&) = delete;

    // Makes the folder `name` in the folder open at `parent`: 0, or the
    // system's error. One that another made meanwhile is taken as it is.
    int make(int parent, const std::string& name);
    // The save has succeeded (or its file has been replaced): the folders stay.
    void keep() { made.clear(); }

private:
    struct Made {
        OwnedDescriptor parent;
        std::string name;
    };
    // Outermost first.
    std::vector<Made> made;
};
