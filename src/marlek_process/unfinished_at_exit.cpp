/*
 * Each thread's scopes form a stack through innermost and outer; giveUpThisThreads calls the
 * giveUp of each scope from the current fork generation, innermost first. The exiting flag and the
 * count of JoinedByTheExit scopes decide stopsWaitingForGivenUp.
 */
#include "marlek_process/unfinished_at_exit.hpp"

#include "marlek_process/fork_generation.hpp"

thread_local const UnfinishedAtExit* UnfinishedAtExit::innermost = nullptr;
thread_local unsigned UnfinishedAtExit::joinedScopes = 0;
thread_local bool UnfinishedAtExit::exitingHere = false;

UnfinishedAtExit::UnfinishedAtExit(void (*giveUp)(void*), void* held)
    : giveUp(giveUp), held(held), outer(innermost), generation(forkGeneration())
{
    innermost = this;
}

UnfinishedAtExit::~UnfinishedAtExit()
{
    innermost = outer;
}

void UnfinishedAtExit::giveUpThisThreads()
{
    // Set before any giveUp runs, so waits made inside those calls already stop.
    exitingHere = true;
    const std::uint64_t now = forkGeneration();
    for (const UnfinishedAtExit* scope = innermost; scope; scope = scope->outer) {
        if (scope->generation == now) {
            scope->giveUp(scope->held);
        }
    }
}

UnfinishedAtExit::JoinedByTheExit::JoinedByTheExit()
{
    ++joinedScopes;
}

UnfinishedAtExit::JoinedByTheExit::~JoinedByTheExit()
{
    --joinedScopes;
}

bool UnfinishedAtExit::stopsWaitingForGivenUp()
{
    return exitingHere || joinedScopes > 0;
}
