/*
 * Holds a download's prepared writer and its folders until the caller publishes; each Scope
 * installs a hold for its thread and restores the previous one, so scopes nest.
 */
#include "marlek_link_json_private/publication_hold.hpp"

#include "marlek_process/fork_generation.hpp"

#include <utility>

namespace {

constinit thread_local PublicationHold* scopeHold = nullptr;

} // namespace

PublicationHold::Scope::Scope(PublicationHold& hold) : previous(std::exchange(scopeHold, &hold)) {}

PublicationHold::Scope::~Scope()
{
    scopeHold = previous;
}

PublicationHold::PublicationHold() : generation(forkGeneration()) {}

PublicationHold::~PublicationHold()
{
    if (forkGeneration() != generation) {
        // release drops the writer without destroying it, so nothing of the parent's new file is
        // removed here.
        static_cast<void>(writer.release());
        if (folders) {
            folders->keep();
        }
    }
}

PublicationHold* PublicationHold::current()
{
    return scopeHold;
}

void PublicationHold::take(std::unique_ptr<AtomicFileWriter> prepared, MissingFolders made)
{
    writer = std::move(prepared);
    folders.emplace(std::move(made));
}

ErrorObject PublicationHold::publish(ErrorObject downloaded)
{
    if (!writer) {
        return downloaded;
    }
    ErrorObject published = writer->publish();
    // Once the rename has happened, even where publish still reports a failure, the folders hold
    // the new file and stay.
    if (writer->replaced()) {
        folders->keep();
    }
    return published;
}
