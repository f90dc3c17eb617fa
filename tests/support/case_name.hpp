#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A name for the index-th case of a parameterised test, made from a text
// that says what the case is. gtest takes only letters, digits and
// underscores, and would otherwise print the case's bytes, which change
// from build to build; the index keeps cases with like texts apart. The
// name stays the same from build to build, so a case can be run again by it.
std::string caseName(std::size_t index, std::string_view text);
