#pragma once

#include <string>

// A port on 127.0.0.1 that refuses every connection for the rest of the
// program: a socket bound to it, never listening, holds it, so that no
// other socket (another test's server included) can take it meanwhile.
std::string closedPort();
