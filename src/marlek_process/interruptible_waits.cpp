/*
 * Keeps, per thread, a chain of InterruptibleWaits scopes. Each constructor links the new scope to
 * the thread's innermost one and becomes innermost, and the destructor puts the outer one back, so
 * scopes must end in reverse order of creation, on the thread that made them. Stop tokens and
 * looks are found along that chain.
 */
#include "marlek_process/interruptible_waits.hpp"

#include <utility>

namespace {

thread_local const InterruptibleWaits* innermostScope = nullptr;

} // namespace

InterruptibleWaits::InterruptibleWaits(std::stop_token ownStop) : outer(innermostScope)
{
    // With no outer stop, the scope uses its own token. With an own token that cannot stop, it
    // takes the outer one. Only when both can stop is a joined source made.
    const std::stop_token outerStop = outer != nullptr ? outer->stopped() : std::stop_token();
    if (!outerStop.stop_possible()) {
        stop = std::move(ownStop);
    } else if (!ownStop.stop_possible()) {
        stop = outerStop;
    } else {
        // Two stops end this scope's waits: a source of its own joins them.
        // Made only here, since scopes are set up around every blocking call.
        std::stop_source joined;
        stop = joined.get_token();
        fromOwnStop.emplace(std::move(ownStop), Forward{joined});
        fromOuterStop.emplace(outerStop, Forward{joined});
    }
    innermostScope = this;
}

InterruptibleWaits::InterruptibleWaits(std::function<bool()> look, std::chrono::milliseconds slice)
    : look(std::move(look)), slice(slice), outer(innermostScope)
{
    if (outer != nullptr) {
        stop = outer->stopped();
    }
    innermostScope = this;
}

InterruptibleWaits::~InterruptibleWaits()
{
    innermostScope = outer;
}

const InterruptibleWaits* InterruptibleWaits::looking() const
{
    for (const InterruptibleWaits* scope = this; scope != nullptr; scope = scope->outer) {
        if (scope->look) {
            return scope;
        }
    }
    return nullptr;
}

bool InterruptibleWaits::ended() const
{
    for (const InterruptibleWaits* scope = this; scope != nullptr; scope = scope->outer) {
        if (scope->looked) {
            return true;
        }
    }
    return stop.stop_requested();
}

bool InterruptibleWaits::active()
{
    return innermostScope != nullptr;
}

const InterruptibleWaits* InterruptibleWaits::innermost()
{
    return innermostScope;
}
