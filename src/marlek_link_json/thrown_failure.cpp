/*
 * Builds the two ErrorObjects that caught returns: one for a thrown bad_alloc and one for any
 * other std::exception.
 */
#include "marlek_link_json/thrown_failure.hpp"

#include <string>

namespace ThrownFailure {

ErrorObject outOfMemory()
{
    return ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, "out of memory");
}

ErrorObject unexpected(const std::exception& e)
{
    return ErrorObject(ErrorCodeEnum::UNEXPECTED_EXCEPTION, "an unexpected exception occured: {0}",
                       std::string(e.what()));
}

} // namespace ThrownFailure
