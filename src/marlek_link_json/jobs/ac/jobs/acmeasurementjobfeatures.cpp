/*
 * Turns the session's EIS live-data events into AcLiveDataMessage values and passes each one to
 * every non-empty callback, in list order. setEventHandlers creates one handler per event type and
 * registers it with the session. removeEventHandlers silences those same handler objects, so it
 * only has an effect after setEventHandlers. The latest header is kept as a member, and every
 * later message points to it. The row and waves pointers point to DUMMY_ROW and DUMMY_WAVES unless
 * the message kind carries that data.
 */
#include "marlek_link_json/jobs/ac/jobs/acmeasurementjobfeatures.hpp"

#include "marlek_json_common/json_common/protocol/livedataheadereis_json.hpp"
#include "marlek_link_json/events/event_type.hpp"
#include "marlek_link_json/jobs/ac/live_data/livedataroweis_json.hpp"
#include "marlek_link_json/jobs/ac/live_data/livedatawaveseis_json.hpp"
#include "marlek_link_json/link_json_session.hpp"

#include <boost/json.hpp>

#include <utility>

// Placeholders for the pointer fields a message kind does not use, so no message built here
// carries a null row or waves pointer.
const LiveDataRowEis DUMMY_ROW;
const LiveDataWavesEis DUMMY_WAVES;

AcMeasurementJobFeatures::AcMeasurementJobFeatures(const std::vector<Callback>& callbacks) : callbacks(callbacks) {}

AcMeasurementJobFeatures::AcMeasurementJobFeatures(std::vector<Callback>&& callbacks)
    : callbacks(std::move(callbacks))
{
}

// Only header and callbacks are copied. The handler fields and target keep the values a new object
// starts with, so the original's registered handlers do not reach the copy.
AcMeasurementJobFeatures::AcMeasurementJobFeatures(const AcMeasurementJobFeatures& other)
    : header(other.header), callbacks(other.callbacks)
{
}

AcMeasurementJobFeatures& AcMeasurementJobFeatures::operator=(const AcMeasurementJobFeatures& other)
{
    header = other.header;
    callbacks = other.callbacks;
    return *this;
}

AcMeasurementJobFeatures::~AcMeasurementJobFeatures()
{
    // Handlers hold a copy of target, never this, and reach the object only through
    // target->ifAttached. Detaching here pairs with that before the members go away.
    target->detach();
}

void AcMeasurementJobFeatures::addLivedataEventHandler(Callback&& callback)
{
    callbacks.push_back(std::move(callback));
}

std::shared_ptr<AcMeasurementJobFeatures::EventHandler>
AcMeasurementJobFeatures::makeHandler(void (AcMeasurementJobFeatures::*member)(const boost::json::object&))
{
    return std::make_shared<EventHandler>([target = target, member](const boost::json::object& event) {
        target->ifAttached([&](AcMeasurementJobFeatures& features) { (features.*member)(event); });
    });
}

void AcMeasurementJobFeatures::setEventHandlers(LinkJsonSession& session)
{
    // Kept in fields so that removeEventHandlers silences exactly these objects. A second call
    // replaces them, and only the newest set can then be silenced.
    headerHandler = makeHandler(&AcMeasurementJobFeatures::headerEventHandler);
    rowHandler = makeHandler(&AcMeasurementJobFeatures::rowEisEventHandler);
    wavesHandler = makeHandler(&AcMeasurementJobFeatures::wavesEventHandler);
    finishedHandler = makeHandler(&AcMeasurementJobFeatures::finishedEventHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_HEADER_EIS, headerHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_ROW_EIS, rowHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_WAVES, wavesHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void AcMeasurementJobFeatures::removeEventHandlers(LinkJsonSession& session)
{
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_HEADER_EIS, headerHandler);
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_ROW_EIS, rowHandler);
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_WAVES, wavesHandler);
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void AcMeasurementJobFeatures::headerEventHandler(const boost::json::object& event)
{
    // at() and value_to throw if the event lacks "header" or it does not convert; the header
    // member then stays unchanged and nothing is dispatched.
    header = boost::json::value_to<LiveDataHeaderEis>(event.at("header"));
    dispatch({AcLiveDataMessageKind::HEADER, &header, &DUMMY_ROW, &DUMMY_WAVES});
}

void AcMeasurementJobFeatures::rowEisEventHandler(const boost::json::object& event)
{
    // row is local, so the pointer in the message is valid only while dispatch runs. A callback
    // that keeps the data must copy it.
    const auto row = liveDataRowEisFromEvent(event);
    dispatch({AcLiveDataMessageKind::ROW, &header, &row, &DUMMY_WAVES});
}

void AcMeasurementJobFeatures::wavesEventHandler(const boost::json::object& event)
{
    const auto waves = liveDataWavesEisFromEvent(event);
    dispatch({AcLiveDataMessageKind::WAVES, &header, &DUMMY_ROW, &waves});
}

void AcMeasurementJobFeatures::finishedEventHandler(const boost::json::object&)
{
    dispatch({AcLiveDataMessageKind::FINISHED, &header, &DUMMY_ROW, &DUMMY_WAVES});
}

void AcMeasurementJobFeatures::dispatch(const AcLiveDataMessage& message) const
{
    // Callbacks run synchronously on the calling thread. An exception from one leaves this loop,
    // so the callbacks after it miss that message.
    for (const auto& callback : callbacks) {
        // An empty entry would raise bad_function_call on the worker thread
        // and keep the message from the callbacks after it.
        if (callback) {
            callback(message);
        }
    }
}
