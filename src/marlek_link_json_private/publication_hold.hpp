#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"
#include "marlek_link_json/atomic_file_writer.hpp"
#include "marlek_link_json_private/missing_folders.hpp"

#include <cstdint>
#include <memory>
#include <optional>

// The last step of a download into a file, the rename of the complete new
// file over the target, held back for the caller: a download made on a
// thread of its own while the caller's thread looks at the signals leaves
// it to that thread, which takes it only once it has looked at the signals
// after the download ended. So a download that a signal ends (Ctrl-C) has
// put no new file in place, however late in the download the signal came.
// A download written into a stream has no such step.
class PublicationHold {
public:
    // While alive, the downloads of this thread leave their last step to
    // `hold`.
    class Scope {
    public:
        explicit Scope(PublicationHold& hold);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PublicationHold* const previous;
    };

    PublicationHold();
    // What was held and not published is removed: the new file and the
    // folders made for it. In a child made by fork, they are the parent's
    // and stay.
    ~PublicationHold();
    PublicationHold(const PublicationHold&) = delete;
    PublicationHold& operator=(const PublicationHold&) = delete;

    // The hold of this thread's scope, if any.
    static PublicationHold* current();

    // Takes a prepared writer's last step, and the folders made for it.
    void take(std::unique_ptr<AtomicFileWriter> writer, MissingFolders folders);
    // Renames what was taken over its target; `downloaded`, the download's
    // own outcome, where nothing was taken.
    ErrorObject publish(ErrorObject downloaded);

private:
    const std::uint64_t generation;
    // Declared before the writer, so removed after its file.
    std::optional<MissingFolders> folders;
    std::unique_ptr<AtomicFileWriter> writer;
};
