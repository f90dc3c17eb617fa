#pragma once

#include "marlek_link_json/link_json_session.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

// The session's test seams, for the library's own tests only: see the
// private members of LinkJsonSession they reach.
class LinkJsonSessionTestAccess {
public:
    static std::size_t registrationRecords(LinkJsonSession& session)
    {
        return session.registrationRecordsForTesting();
    }
    static void setBinaryFrameTimeout(LinkJsonSession& session, std::chrono::milliseconds timeout)
    {
        session.setBinaryFrameTimeoutForTesting(timeout);
    }
    static void setBeforeHandlerUnlock(LinkJsonSession& session, std::function<void()> hook)
    {
        session.setBeforeHandlerUnlockForTesting(std::move(hook));
    }
};
