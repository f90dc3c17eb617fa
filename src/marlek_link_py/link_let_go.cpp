/*
 * Tracks per link whether its callbacks may still call in. Calling records on each thread whose
 * callback runs, restoring the previous link when nested, and callsAllowedOnThisThread refuses
 * calls while that link is condemned, let go of, or disconnecting. A condemnation lasts one
 * collection only.
 */
#include "marlek_link_py/link_let_go.hpp"

#include <vector>

namespace {

thread_local const LinkLetGo* linkCallingOnThisThread = nullptr;

// Guarded by the interpreter lock. Never destroyed: it may outlive the
// interpreter, and holds no Python object.
std::vector<std::shared_ptr<LinkLetGo>>& condemnedInThisCollection()
{
    static auto* const condemned = new std::vector<std::shared_ptr<LinkLetGo>>();
    return *condemned;
}

} // namespace

void LinkLetGo::letGo()
{
    state = State::LetGo;
}

void LinkLetGo::condemn()
{
    // Only a held link is condemned, so once let go a link never returns to Held.
    if (state == State::Held) {
        state = State::Condemned;
        condemnedInThisCollection().push_back(shared_from_this());
    }
}

void LinkLetGo::collectionEnded()
{
    for (const auto& link : condemnedInThisCollection()) {
        if (link->state == State::Condemned) {
            link->state = State::Held;
        }
    }
    condemnedInThisCollection().clear();
}

void LinkLetGo::beginDisconnect()
{
    ++disconnecting;
}

void LinkLetGo::endDisconnect()
{
    --disconnecting;
}

LinkLetGo::Calling::Calling(const LinkLetGo& link) : previous(linkCallingOnThisThread)
{
    linkCallingOnThisThread = &link;
}

LinkLetGo::Calling::~Calling()
{
    linkCallingOnThisThread = previous;
}

bool LinkLetGo::callsAllowedOnThisThread()
{
    return linkCallingOnThisThread == nullptr
           || (linkCallingOnThisThread->state == State::Held && linkCallingOnThisThread->disconnecting == 0);
}
