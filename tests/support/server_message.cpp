/*
 * Defines the plainest MESSAGE_FROM_SERVER event text, with an empty message, and wraps a callback
 * of the raw JSON object in a handler of that event type.
 */
#include "support/server_message.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"

const std::string kServerMessage = R"({"type":"EVENT","event":{"type":"MESSAGE_FROM_SERVER","message":{}}})";

std::shared_ptr<MarlekLinkEventHandler> messageHandler(std::function<void(const boost::json::object&)> callback)
{
    return std::make_shared<MarlekLinkEventHandler>(
        EventTypeEnum::MESSAGE_FROM_SERVER,
        std::make_shared<MarlekLinkEventHandler::RawCallback>(std::move(callback)));
}
