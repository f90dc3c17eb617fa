#include "marlek_process/interruptible_waits.hpp"

#include <utility>

namespace {

thread_local const InterruptibleWaits* innermostScope = nullptr;

} // namespace

InterruptibleWaits::InterruptibleWaits(std::stop_token ownStop) : outer(innermostScope)
{
    fromOwnStop.emplace(std::move(ownStop), Forward{stop});
    if (outer != nullptr) {
        fromOuterStop.emplace(outer->stopped(), Forward{stop});
    }
    innermostScope = this;
}

InterruptibleWaits::InterruptibleWaits(std::function<bool()> look, std::chrono::milliseconds slice)
    : look(std::move(look)), slice(slice), outer(innermostScope)
{
    if (outer != nullptr) {
        fromOuterStop.emplace(outer->stopped(), Forward{stop});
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
