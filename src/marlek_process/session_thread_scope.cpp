#include "marlek_process/session_thread_scope.hpp"

#include "marlek_process/fork_generation.hpp"

thread_local const SessionThreadScope* SessionThreadScope::innermost = nullptr;

SessionThreadScope::SessionThreadScope(const LinkJsonSession* session, Kind kind)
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
        if (scope->generation == now) {
            return true;
        }
    }
    return false;
}

bool SessionThreadScope::worksFor(const LinkJsonSession* session)
{
    const std::uint64_t now = forkGeneration();
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session && scope->generation == now) {
            return true;
        }
    }
    return false;
}

bool SessionThreadScope::dispatching(const LinkJsonSession* session)
{
    const std::uint64_t now = forkGeneration();
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session && scope->kind == Kind::DISPATCH && scope->generation == now) {
            return true;
        }
    }
    return false;
}

std::vector<const LinkJsonSession*> SessionThreadScope::sessions()
{
    const std::uint64_t now = forkGeneration();
    std::vector<const LinkJsonSession*> found;
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->generation == now) {
            found.push_back(scope->session);
        }
    }
    return found;
}
