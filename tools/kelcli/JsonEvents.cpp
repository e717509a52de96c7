/*
 * Builds each monitor event as a single JSON object in a QByteArray, with no line end. The private
 * event() helper opens the object with its "event" name and ISO time. Each public function appends
 * its own fields and the closing brace. withSensor() reopens a finished object to append the
 * sensor's port, model and serial. Wire texts go through jsonString (the Latin-1 mapping), while
 * sensorNamedEvent and publishingEvent call kel::publish::jsonString directly for the program's
 * own text.
 */
#include "tools/kelcli/JsonEvents.h"

#include <QDateTime>


namespace kelcli {

namespace {

// Returns an unclosed object, so every caller must append '}'. For example, event("Line", 0) gives
// {"event":"Line","time":"1970-01-01T00:00:00.000Z".
QByteArray event(const char* name, qint64 at)
{
    return QByteArray("{\"event\":\"") + name + "\",\"time\":\"" + isoUtc(at) + '"';
}

}  // namespace

QByteArray stringSentEvent(QByteArrayView lastSent, qint64 at)
{
    return event("StringSent", at) + ",\"text\":" + jsonString(lastSent) + '}';
}

QByteArray stringReceivedEvent(QByteArrayView lastReceived, qint64 at)
{
    return event("StringReceived", at) + ",\"text\":" + jsonString(lastReceived) + '}';
}

QByteArray measurementEvent(const Reading& reading, qint64 at)
{
    return event("NewMeasAvailable", at) + ",\"oxygen\":" + jsonNumber(reading.concentration)
        + ",\"saturation\":" + jsonNumber(reading.saturation)
        + ",\"temperature\":" + jsonNumber(reading.temperature) + '}';
}

QByteArray portLostEvent(QByteArrayView message, qint64 at)
{
    return event("PortLost", at) + ",\"message\":" + jsonString(message) + '}';
}

QByteArray portRestoredEvent(QByteArrayView device, qint64 at)
{
    return event("PortRestored", at) + ",\"device\":" + jsonString(device) + '}';
}

QByteArray lineEvent(QByteArrayView text, qint64 at)
{
    return event("Line", at) + ",\"text\":" + jsonString(text) + '}';
}

QByteArray sensorStoppedEvent(QByteArrayView message, qint64 at)
{
    return event("SensorStopped", at) + ",\"message\":" + jsonString(message) + '}';
}

QByteArray sensorNamedEvent(QByteArrayView name, QByteArrayView message, qint64 at)
{
    return event("SensorNamed", at) + ",\"name\":" + kel::publish::jsonString(name)
        + ",\"message\":" + kel::publish::jsonString(message) + '}';
}

QByteArray publishingEvent(QByteArrayView state, QByteArrayView message, qint64 at, const char* countName,
                           quint64 count)
{
    // Both are UTF-8 text of this program's own, not bytes from the wire.
    QByteArray out = event("Publishing", at) + ",\"state\":" + kel::publish::jsonString(state)
        + ",\"message\":" + kel::publish::jsonString(message);
    // A null countName adds no field at all; countName "dropped" with count 3 appends ,"dropped":3
    // before the brace.
    if (countName)
        out += ",\"" + QByteArray(countName) + "\":" + QByteArray::number(count);
    return out + '}';
}

QByteArray withSensor(QByteArray event, QByteArrayView port, QByteArrayView model, QByteArrayView serial)
{
    // Relies on `event` ending in '}', as every builder here returns, so the new fields land
    // inside the same object.
    event.chop(1);  // the closing brace
    return event + ",\"port\":" + jsonString(port) + ",\"model\":" + jsonString(model)
        + ",\"serial\":" + jsonString(serial) + '}';
}

}  // namespace kelcli
