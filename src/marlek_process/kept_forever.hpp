#pragma once

#include <memory>

// Keeps for good an object that must never be destroyed: one that a child
// made by fork inherited from its parent, whose destructor would join
// threads that do not exist in the child or lock mutexes that they may have
// held at the fork; or a session that a thread exiting the process stays
// inside. The object stays reachable, so that leak checkers take it for one
// in use. Never blocks.
void keepForever(std::shared_ptr<void> object);
