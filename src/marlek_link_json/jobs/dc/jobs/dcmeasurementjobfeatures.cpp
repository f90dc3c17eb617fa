/*
 * Turns the session's live-data header, rows and finished events into DcLiveDataMessage values and
 * passes each one to every non-empty callback, in list order. setEventHandlers creates and
 * registers one handler per event type and keeps them in fields. This lets removeEventHandlers
 * silence those same objects. Each message points to the header member, last set by a header
 * event, and to either the rows member or EMPTY_ROWS.
 */
#include "marlek_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.hpp"

#include "marlek_json_common/json_common/protocol/livedataheader_json.hpp"
#include "marlek_link_json/events/event_type.hpp"
#include "marlek_link_json/jobs/common/live_data/liverows_json.hpp"
#include "marlek_link_json/link_json_session.hpp"

#include <boost/json.hpp>

#include <utility>

namespace {

// What the rows of a header or end message point to.
const std::vector<std::vector<double>> EMPTY_ROWS;

} // namespace

DcMeasurementJobFeatures::DcMeasurementJobFeatures(const std::vector<Callback>& callbacks) : callbacks(callbacks) {}

DcMeasurementJobFeatures::DcMeasurementJobFeatures(std::vector<Callback>&& callbacks)
    : callbacks(std::move(callbacks))
{
}

// Only header and callbacks are copied. The handler fields and target keep their starting values,
// so the original's registered handlers never reach the copy.
DcMeasurementJobFeatures::DcMeasurementJobFeatures(const DcMeasurementJobFeatures& other)
    : header(other.header), callbacks(other.callbacks)
{
}

DcMeasurementJobFeatures& DcMeasurementJobFeatures::operator=(const DcMeasurementJobFeatures& other)
{
    header = other.header;
    callbacks = other.callbacks;
    return *this;
}

DcMeasurementJobFeatures::~DcMeasurementJobFeatures()
{
    // Handlers reach this object only through target->ifAttached on their own copy of target, so
    // target is detached before the members are destroyed.
    target->detach();
}

void DcMeasurementJobFeatures::addLivedataEventHandler(Callback&& callback)
{
    callbacks.push_back(std::move(callback));
}

std::shared_ptr<DcMeasurementJobFeatures::EventHandler>
DcMeasurementJobFeatures::makeHandler(void (DcMeasurementJobFeatures::*member)(const boost::json::object&))
{
    return std::make_shared<EventHandler>([target = target, member](const boost::json::object& event) {
        target->ifAttached([&](DcMeasurementJobFeatures& features) { (features.*member)(event); });
    });
}

void DcMeasurementJobFeatures::setEventHandlers(LinkJsonSession& session)
{
    headerHandler = makeHandler(&DcMeasurementJobFeatures::headerEventHandler);
    rowsHandler = makeHandler(&DcMeasurementJobFeatures::rowEventHandler);
    finishedHandler = makeHandler(&DcMeasurementJobFeatures::finishedEventHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_HEADER, headerHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    session.setJobEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void DcMeasurementJobFeatures::removeEventHandlers(LinkJsonSession& session)
{
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_HEADER, headerHandler);
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    session.silenceEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void DcMeasurementJobFeatures::headerEventHandler(const boost::json::object& event)
{
    header = boost::json::value_to<LiveDataHeader>(event.at("header"));
    dispatch({DcLiveDataMessageKind::HEADER, &header, &EMPTY_ROWS});
}

void DcMeasurementJobFeatures::rowEventHandler(const boost::json::object& event)
{
    // rows is a member that is passed to readLiveRows again on every rows event. A message's
    // pointer therefore stays valid after dispatch, but it points to data the next rows event
    // changes. A missing "data" key throws from at() before anything is dispatched.
    readLiveRows(event.at("data"), rows);
    dispatch({DcLiveDataMessageKind::ROWS, &header, &rows});
}

void DcMeasurementJobFeatures::finishedEventHandler(const boost::json::object&)
{
    // The finished event's payload is not read; the message repeats the last header and carries no
    // rows.
    dispatch({DcLiveDataMessageKind::FINISHED, &header, &EMPTY_ROWS});
}

void DcMeasurementJobFeatures::dispatch(const DcLiveDataMessage& message) const
{
    for (const auto& callback : callbacks) {
        // An empty entry would raise bad_function_call on the worker thread
        // and keep the message from the callbacks after it.
        if (callback) {
            callback(message);
        }
    }
}
