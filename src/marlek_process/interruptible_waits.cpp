#include "marlek_process/interruptible_waits.hpp"

#include <utility>

namespace {

thread_local const InterruptibleWaits* innermostScope = nullptr;

} // namespace

InterruptibleWaits::InterruptibleWaits(std::stop_token stop) : stop(std::move(stop)), outer(innermostScope)
{
    innermostScope = this;
}

InterruptibleWaits::InterruptibleWaits(std::function<bool()> look, std::chrono::milliseconds slice)
    : look(std::move(look)), slice(slice), outer(innermostScope)
{
    innermostScope = this;
}

InterruptibleWaits::~InterruptibleWaits()
{
    innermostScope = outer;
}

bool InterruptibleWaits::active()
{
    return innermostScope != nullptr;
}

const InterruptibleWaits* InterruptibleWaits::innermost()
{
    return innermostScope;
}
