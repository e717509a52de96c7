// The publisher's side of the feed: the sensors it was told of, their
// retained meta and state, and their readings into the queue.
#include "publish/MqttPublisher.h"

#include "publish/Payloads.h"

namespace kel::publish {

// Sends the retained meta and then the status straight out with publishNow, not through the
// pending queue. Callers in this file do this only while connected.
void MqttPublisher::publishSensorHeader(const Sensor& sensor, std::size_t index)
{
    const SensorIdentity& id = sensor.identity;
    publishNow(topics_.sensorMeta(id.model, id.serial), metaPayload(id.model, id.serial, sensor.intervalSeconds), true);
    publishSensorStatus(sensor, index);
}

void MqttPublisher::publishSensorStatus(const Sensor& sensor, std::size_t index)
{
    const SensorIdentity& id = sensor.identity;
    // The status carries the queue's drop count for this sensor's index. It therefore reports this
    // sensor's readings that were lost when the queue was full.
    publishNow(topics_.sensorStatus(id.model, id.serial), sensorStatusPayload(sensor.state, queue_.droppedFor(index)),
               true);
}

std::optional<std::size_t> MqttPublisher::sensorIndex(const SensorIdentity& identity, bool add)
{
    // What a sensor says about itself is bounded before it is kept, and
    // compared as it is kept: an overlong serial is still one sensor.
    const QByteArray model = identity.model.left(kMaxSegment), serial = identity.serial.left(kMaxSegment);
    // The search is linear and matches on model and serial only. A sensor that turns up on another
    // port is the same entry.
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        if (sensors_[i].identity.model == model && sensors_[i].identity.serial == serial)
            return i;
    // Sensors that are already known still match above, even at the limit. Only a new sensor is
    // refused, either because this is a lookup (add is false) or because the table is full.
    if (!add || sensors_.size() >= settings_.maxSensors)
        return std::nullopt;
    Sensor s;
    s.identity.port = identity.port.left(1024);
    s.identity.model = model;
    s.identity.serial = serial;
    sensors_.push_back(std::move(s));
    // In this file sensors_ only grows, so an index stays valid as the queue's per-sensor key.
    return sensors_.size() - 1;
}

void MqttPublisher::sensorIdentified(const SensorIdentity& sensor, int intervalSeconds)
{
    const auto index = sensorIndex(sensor, true);
    if (!index)
        return;
    Sensor& s = sensors_[*index];
    // The port is stored again each time, since a known sensor may come back on another device.
    s.identity.port = sensor.port.left(1024);
    s.intervalSeconds = intervalSeconds;
    s.state = SensorState::Online;
    // When not connected, only the stored record changes here.
    if (state_ == State::Connected)
        publishSensorHeader(s, *index);
}

void MqttPublisher::sensorReading(const SensorIdentity& sensor, const Reading& reading, const QDateTime& arrivedUtc)
{
    const auto index = sensorIndex(sensor, true);
    if (!index) {
        // A sensor refused for lack of room has no index. Its readings are counted in one total
        // instead of per sensor.
        ++droppedUnknown_;
        dropsToReport_ = true;
        return;
    }
    Sensor& s = sensors_[*index];
    DataFields fields;
    // An invalid arrival time falls back to the current time.
    fields.arrivedUtc = arrivedUtc.isValid() ? arrivedUtc : QDateTime::currentDateTimeUtc();
    fields.run = run_;
    // Each sensor's seq starts at 1 and goes up by one for every reading it queues.
    fields.seq = ++s.seq;
    fields.model = s.identity.model;
    fields.serial = s.identity.serial;
    fields.reading = reading;
    // push returns how many of the oldest messages it dropped to make room. pump then tries to
    // send.
    noteDrops(queue_.push({*index, topics_.sensorData(s.identity.model, s.identity.serial), dataPayload(fields)}));
    pump();
}

void MqttPublisher::sensorStateChanged(const SensorIdentity& sensor, SensorState state)
{
    const auto index = sensorIndex(sensor, true);
    if (!index)
        return;
    Sensor& s = sensors_[*index];
    // A repeated state is ignored, so the retained status is republished only when the state
    // changes.
    if (s.state == state)
        return;
    s.state = state;
    if (state_ == State::Connected)
        publishSensorStatus(s, *index);
}

}  // namespace kel::publish
