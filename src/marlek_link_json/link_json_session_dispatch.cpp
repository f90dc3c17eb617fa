/*
 * Turns each incoming text message into JSON and routes it by its "type" member: EVENT goes to the
 * callbacks registered for the named event, REPLY resolves the pending request it names, and
 * JOB_DONE resolves the pending job and then goes to the JOB_DONE callbacks. Binary messages go to
 * the one pending download receiver, which is taken at most once. Parse errors, missing members
 * and anything thrown are logged and drop only that message. Event callbacks run under a dispatch
 * of the event handler table and a session thread scope, and the loop stops once the session is
 * silenced.
 */
#include "marlek_link_json/link_json_session.hpp"

#include "marlek_link_json/events/marleklinkeventhandler.hpp"
#include "marlek_link_json_private/event_handler_table.hpp"
#include "marlek_process/session_thread_scope.hpp"

#ifdef MARLEK_TEST_SEAMS
#include "marlek_test_seams/handler_unlock_seam.hpp"
#endif

#include <boost/json.hpp>

#include <exception>
#include <iostream>
#include <optional>
#include <utility>

namespace {

// Nesting deeper than 32 levels fails the parse; numbers keep full precision; comments, trailing
// commas, Infinity and NaN are accepted; invalid UTF-8 or UTF-16 is rejected.
boost::json::parse_options incomingParseOptions()
{
    boost::json::parse_options options;
    options.max_depth = 32;
    options.numbers = boost::json::number_precision::precise;
    options.allow_comments = true;
    options.allow_trailing_commas = true;
    options.allow_invalid_utf8 = false;
    options.allow_invalid_utf16 = false;
    options.allow_infinity_and_nan = true;
    return options;
}

// One failing callback must not keep the message from the others.
void callEventCallback(const LinkJsonSession::EventCallback& callback, const boost::json::object& event)
{
    try {
        callback(event);
    } catch (const std::exception& e) {
        std::cerr << "event callback failed: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "event callback failed" << std::endl;
    }
}

} // namespace

void LinkJsonSession::dispatchIncommingJson(const std::string& text)
{
    // Whatever a message or a callback raises costs that message only: left
    // to escape, it would end the connection's receive loop.
    try {
        boost::system::error_code parseError;
        const boost::json::value message = boost::json::parse(text, parseError, {}, incomingParseOptions());
        if (parseError) {
            std::cerr << "issue parsing incomming json " << parseError.what() << std::endl;
            return;
        }
        boost::system::error_code pointerError;
        const boost::json::value* type = message.find_pointer("/type", pointerError);
        // An array or scalar message fails here too, so the get_object calls below cannot throw.
        // For example, "[1]" is reported as missing 'type'.
        if (!type || !type->is_string() || !message.is_object()) {
            std::cerr << "missing property 'type'" << std::endl;
            return;
        }
        const boost::json::string& typeName = type->get_string();
        if (typeName == "EVENT") {
            handleEvent(message.get_object());
        } else if (typeName == "REPLY") {
            handleReply(message.get_object());
        } else if (typeName == "JOB_DONE") {
            handleJobDone(message.get_object());
        } else {
            // The type is printed serialized, with its quotes and no space before it, and goes to
            // stdout rather than stderr.
            std::cout << "received unknown type" << boost::json::serialize(*type) << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "issue handling incomming json " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "issue handling incomming json" << std::endl;
    }
}

void LinkJsonSession::dispatchIncommingBinary(std::string&& data)
{
    try {
        // Taken out whatever the receiver does, so that a second message
        // cannot reach it; called outside the lock.
        std::shared_ptr<DownloadCallback> receiver;
        {
            std::lock_guard lock(pendingDownloadMutex);
            // The receiver is left null, so a later binary message that arrives with no new
            // receiver is dropped.
            receiver = std::exchange(pendingDownload, nullptr);
        }
        // With no receiver, or an empty function, the data is discarded. Otherwise it is moved in
        // together with an empty optional.
        if (receiver && *receiver) {
            (*receiver)(std::move(data), std::nullopt);
        }
    } catch (const std::exception& e) {
        std::cerr << "issue handling incomming binary message " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "issue handling incomming binary message" << std::endl;
    }
}

void LinkJsonSession::handleReply(const boost::json::object& message)
{
    // A REPLY without a string request_id is dropped without a log.
    const auto* requestId = message.if_contains("request_id");
    if (requestId && requestId->is_string()) {
        resolvePendingRequest(requestId->get_string(), message);
    }
}

void LinkJsonSession::handleJobDone(const boost::json::object& message)
{
    const auto* requestId = message.if_contains("request_id");
    if (!requestId || !requestId->is_string()) {
        return;
    }
    resolvePendingJob(requestId->get_string(), message);
    // The job is resolved before the callbacks run. The callbacks get the whole message, while
    // EVENT callbacks get only the inner event object.
    callEventCallbacks(EventTypeEnum::JOB_DONE, message);
}

void LinkJsonSession::handleEvent(const boost::json::object& message)
{
    const auto* eventValue = message.if_contains("event");
    if (!eventValue || !eventValue->is_object()) {
        return;
    }
    const boost::json::object& event = eventValue->get_object();
    const auto* typeValue = event.if_contains("type");
    if (!typeValue || !typeValue->is_string()) {
        return;
    }
    // Event names that are not recognised are dropped.
    const auto type = eventTypeFromName(typeValue->get_string());
    if (!type) {
        return;
    }
    callEventCallbacks(*type, event);
}

void LinkJsonSession::callEventCallbacks(EventTypeEnum type, const boost::json::object& message)
{
    // The dispatch lives until the function returns, so it also spans the test seam below. A null
    // callbacks() means nothing is registered for this type.
    const EventHandlerTable::Dispatch dispatch(*eventHandlerTable, type);
    if (const auto* callbacks = dispatch.callbacks()) {
        // While the callbacks run, this scope marks the thread as dispatching. registrationWait
        // reads that mark so a registration made from a callback does not wait for a dispatch.
        const SessionThreadScope scope(sessionIdentity, SessionThreadScope::Kind::DISPATCH);
        for (const auto& callback : *callbacks) {
            // Let go of meanwhile, by one of these callbacks, say.
            if (silenced) {
                break;
            }
            // Null pointers and empty functions are skipped, and so is any callback the dispatch
            // says to skip.
            if (callback && *callback && !dispatch.skips(callback.get())) {
                callEventCallback(*callback, message);
            }
        }
    }
#ifdef MARLEK_TEST_SEAMS
    if (test_seams::handlerUnlockSeamSet()) {
        test_seams::runHandlerUnlockSeam({*this, dispatch.registrationRecords()});
    }
#endif
}
