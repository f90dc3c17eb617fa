/*
 * Keeps, per thread, a stack of scopes linked from innermost through outer: the constructor pushes
 * and the destructor pops, so scopes must end in the reverse order of their making. Each query
 * walks that stack from the newest scope and counts only scopes entered in the current fork
 * generation. Session identities come from one process-wide atomic counter.
 */
#include "marlek_process/session_thread_scope.hpp"

#include "marlek_process/fork_generation.hpp"

#include <atomic>

namespace {

std::atomic<SessionIdentity> lastIdentity{0};

} // namespace

SessionIdentity newSessionIdentity()
{
    // Pre-increment returns the new value, so the first identity drawn is 1 and 0 is never drawn.
    return ++lastIdentity;
}

thread_local const SessionThreadScope* SessionThreadScope::innermost = nullptr;

SessionThreadScope::SessionThreadScope(SessionIdentity session, Kind kind)
    : session(session), kind(kind), outer(innermost), generation(forkGeneration())
{
    innermost = this;
}

SessionThreadScope::~SessionThreadScope()
{
    innermost = outer;
}

bool SessionThreadScope::any()
{
    const std::uint64_t now = forkGeneration();
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        // A scope entered before a fork holds an older generation and is skipped.
        if (scope->generation == now) {
            return true;
        }
    }
    return false;
}

bool SessionThreadScope::worksFor(SessionIdentity session)
{
    const std::uint64_t now = forkGeneration();
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session && scope->generation == now) {
            return true;
        }
    }
    return false;
}

bool SessionThreadScope::dispatching(SessionIdentity session)
{
    const std::uint64_t now = forkGeneration();
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session && scope->kind == Kind::DISPATCH && scope->generation == now) {
            return true;
        }
    }
    return false;
}

std::vector<SessionIdentity> SessionThreadScope::sessions()
{
    const std::uint64_t now = forkGeneration();
    std::vector<SessionIdentity> found;
    // Walking from innermost gives innermost-first order; nested scopes of one session appear once
    // each.
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->generation == now) {
            found.push_back(scope->session);
        }
    }
    return found;
}
