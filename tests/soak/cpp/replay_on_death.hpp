#pragma once

#include <string_view>

// The replay line of the round that runs, written to standard error should
// the process die in it: by a crash signal in a plain build, by the
// sanitizer's report in a sanitized one (whose own handlers stay).
void installReplayOnDeath();
// Empty once the rounds are over: a death then is the process's exit's.
void setReplayLine(std::string_view line);
