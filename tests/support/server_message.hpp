#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <string>

class MarlekLinkEventHandler;

// The plainest event a workstation sends, and a handler of it: what the
// tests of dispatch and registrations send and count.
extern const std::string kServerMessage;

std::shared_ptr<MarlekLinkEventHandler> messageHandler(std::function<void(const boost::json::object&)> callback);
