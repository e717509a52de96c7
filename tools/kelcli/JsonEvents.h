#pragma once
// The events of the link as JSON lines for scripts. Wire texts are bytes, not
// necessarily UTF-8: each byte is written as the character of the same number
// (Latin-1), so µ, ° and º come out right and a script can get the exact bytes
// back by encoding the string as Latin-1. Control characters are escaped.

#include "control/link/Reading.h"
#include "publish/Payloads.h"

#include <QByteArray>
#include <QByteArrayView>

namespace kelcli {

// A JSON string literal (with its quotes) for the bytes, in UTF-8.
inline QByteArray jsonString(QByteArrayView bytes) { return kel::publish::jsonLatin1String(bytes); }
// A JSON number for the value in its shortest exact form; null when the value
// is not finite (the sensor may send "nan"). The same as in published readings.
using kel::publish::jsonNumber;

// A moment as ISO 8601 in UTC with milliseconds: "2026-12-13T03:04:05.123Z".
inline QByteArray isoUtc(qint64 msecsSinceEpoch) { return kel::publish::rfc3339Millis(msecsSinceEpoch); }

// One event object each, without a line end; "time" is when it fired
// (milliseconds since the epoch), as isoUtc().
QByteArray stringSentEvent(QByteArrayView lastSent, qint64 at);
QByteArray stringReceivedEvent(QByteArrayView lastReceived, qint64 at);
QByteArray measurementEvent(const Reading& reading, qint64 at);
// The device went away (with the message a user reads), and came back.
QByteArray portLostEvent(QByteArrayView message, qint64 at);
QByteArray portRestoredEvent(QByteArrayView device, qint64 at);
// A line the sensor returned, whatever trigger caught it (or none).
QByteArray lineEvent(QByteArrayView text, qint64 at);
// A sensor that is no longer watched after a device error, and why.
QByteArray sensorStoppedEvent(QByteArrayView message, qint64 at);

// The connection to the MQTT broker changed: "connecting", "connected",
// "waiting" (for the next attempt) or "stopped", with the sentence for people
// (both UTF-8).
// With `countName` ("dropped", "refused"): the readings lost so far that way.
QByteArray publishingEvent(QByteArrayView state, QByteArrayView message, qint64 at, const char* countName = nullptr,
                           quint64 count = 0);
// The sensor goes by `name` in file names and topics, not by its model and
// serial as it says them (`message` says why).
QByteArray sensorNamedEvent(QByteArrayView name, QByteArrayView message, qint64 at);

// `event` with the sensor it is about: "port" (the device as the user named
// it), "model" and "serial" ("" while the sensor has not said them yet).
QByteArray withSensor(QByteArray event, QByteArrayView port, QByteArrayView model, QByteArrayView serial);

}  // namespace kelcli
