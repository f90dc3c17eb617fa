/*
 * Keeps a per-thread stack of scopes, each naming a session and a kind and linked through outer.
 * Constructing a scope pushes it and destroying it pops it, so scopes must end in reverse order on
 * the thread that made them. The queries walk the stack from the innermost scope outward.
 */
#include "marlek_link_json/session_thread_scope.hpp"

// Each thread has its own stack, so scopes on one thread are never seen from another.
thread_local const SessionThreadScope* SessionThreadScope::innermost = nullptr;

SessionThreadScope::SessionThreadScope(const LinkJsonSession* session, Kind kind)
    : session(session), kind(kind), outer(innermost)
{
    innermost = this;
}

SessionThreadScope::~SessionThreadScope()
{
    innermost = outer;
}

bool SessionThreadScope::any()
{
    return innermost != nullptr;
}

bool SessionThreadScope::worksFor(const LinkJsonSession* session)
{
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session) {
            return true;
        }
    }
    return false;
}

bool SessionThreadScope::dispatching(const LinkJsonSession* session)
{
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        if (scope->session == session && scope->kind == Kind::DISPATCH) {
            return true;
        }
    }
    return false;
}

// Innermost first; a session entered twice appears twice.
std::vector<const LinkJsonSession*> SessionThreadScope::sessions()
{
    std::vector<const LinkJsonSession*> found;
    for (const SessionThreadScope* scope = innermost; scope; scope = scope->outer) {
        found.push_back(scope->session);
    }
    return found;
}
