/*
 * Decides whether a callback may enter Python on this thread. Calling marks the gate whose
 * callback runs here, and callsAllowedOnThisThread admits the call only when no gate is marked, or
 * the marked one is held and not disconnecting. collectionEnded returns gates still condemned to
 * held; letGo is final.
 */
#include "marlek_link_py/callback_gate.hpp"

#include <vector>

namespace {

// Each Calling restores the one before it, so nested callbacks see the innermost gate.
thread_local const CallbackGate* linkCallingOnThisThread = nullptr;

// Guarded by the interpreter lock. Never destroyed: it may outlive the
// interpreter, and holds no Python object.
std::vector<std::shared_ptr<CallbackGate>>& condemnedInThisCollection()
{
    static auto* const condemned = new std::vector<std::shared_ptr<CallbackGate>>();
    return *condemned;
}

} // namespace

void CallbackGate::letGo()
{
    state = State::LetGo;
}

void CallbackGate::condemn()
{
    if (state == State::Held) {
        state = State::Condemned;
        // Needs the gate to be owned by a shared_ptr; the kept reference holds it until
        // collectionEnded.
        condemnedInThisCollection().push_back(shared_from_this());
    }
}

void CallbackGate::collectionEnded()
{
    for (const auto& link : condemnedInThisCollection()) {
        // A gate let go of during the collection stays let go of.
        if (link->state == State::Condemned) {
            link->state = State::Held;
        }
    }
    condemnedInThisCollection().clear();
}

void CallbackGate::beginDisconnect()
{
    ++disconnecting;
}

void CallbackGate::endDisconnect()
{
    --disconnecting;
}

CallbackGate::Calling::Calling(const CallbackGate& link) : previous(linkCallingOnThisThread)
{
    linkCallingOnThisThread = &link;
}

CallbackGate::Calling::~Calling()
{
    linkCallingOnThisThread = previous;
}

bool CallbackGate::callsAllowedOnThisThread()
{
    return linkCallingOnThisThread == nullptr
           || (linkCallingOnThisThread->state == State::Held && linkCallingOnThisThread->disconnecting == 0);
}
