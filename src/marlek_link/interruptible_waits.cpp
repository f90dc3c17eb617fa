/*
 * Keeps a per-thread chain of stop tokens, each instance linking to the one it covers, and current
 * returns the innermost token or an empty one.
 */
#include "marlek_link_private/interruptible_waits.hpp"

#include <utility>

namespace {

thread_local const InterruptibleWaits* innermost = nullptr;

} // namespace

InterruptibleWaits::InterruptibleWaits(std::stop_token stop) : stop(std::move(stop)), outer(innermost)
{
    innermost = this;
}

InterruptibleWaits::~InterruptibleWaits()
{
    innermost = outer;
}

std::stop_token InterruptibleWaits::current()
{
    return innermost != nullptr ? innermost->stop : std::stop_token();
}
