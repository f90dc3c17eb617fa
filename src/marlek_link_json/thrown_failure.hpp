#pragma once

#include "marlek_json_common/json_common/logging/error_object.hpp"

#include <exception>
#include <expected>
#include <new>

// The errors of what is thrown inside the readers and writers of files, so
// that every failure comes back as an ErrorObject: OUT_OF_MEMORY when memory
// ran out (a file larger than the process may hold), UNEXPECTED_EXCEPTION
// with the exception's text for anything else.
namespace ThrownFailure {

ErrorObject outOfMemory();
ErrorObject unexpected(const std::exception& e);

// The result of `work`, a std::expected with ErrorObject as its error, or
// the error of what it threw.
template <typename Work>
auto caught(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return std::unexpected(outOfMemory());
    } catch (const std::exception& e) {
        return std::unexpected(unexpected(e));
    }
}

} // namespace ThrownFailure
