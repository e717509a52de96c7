#pragma once
// The JSON bodies of the published messages. Numbers never depend on the
// user's locale (a float is written as the shortest text that reads back as
// the same float), strings are escaped and always valid UTF-8, and a value
// that is not a number (NaN, infinity) is written as null, never as text JSON
// readers refuse.

#include "control/link/Reading.h"
#include "publish/SensorFeed.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace kel::publish {

// "2026-12-13T06:44:43.123Z": the instant in UTC with milliseconds. The one
// form of a moment in published messages and in kelcli's events and files.
QByteArray rfc3339Millis(const QDateTime& instant);
QByteArray rfc3339Millis(qint64 msecsSinceEpoch);
// A JSON string literal, quotes included, for UTF-8 text: bytes that are not
// UTF-8 become U+FFFD.
QByteArray jsonString(QByteArrayView text);
// The same for bytes that need not be text (a sensor's lines): each byte is
// the character of the same number (Latin-1), so the exact bytes can be had
// back; control characters, the C1 range too, are escaped.
QByteArray jsonLatin1String(QByteArrayView bytes);
// A JSON number, or null when `value` is not finite.
QByteArray jsonNumber(float value);

struct DataFields {
    QDateTime arrivedUtc;
    QByteArrayView run;  // this publisher's run: (topic, run, seq) is unique
    quint64 seq = 0;
    QByteArrayView model;
    QByteArrayView serial;
    Reading reading;
};
QByteArray dataPayload(const DataFields& fields);

// `intervalSeconds` < 0: not known (written as null).
QByteArray metaPayload(QByteArrayView model, QByteArrayView serial, int intervalSeconds);

// {"state":"online"} / {"state":"offline"}, with "dropped" when readings were lost.
QByteArray hostStatusPayload(bool online, quint64 dropped = 0);
// {"state":"online"|"no-data"|"port-lost"|"stopped"}, with "dropped" when
// readings of this sensor were lost.
QByteArray sensorStatusPayload(SensorState state, quint64 dropped = 0);
const char* stateName(SensorState state);

}  // namespace kel::publish
