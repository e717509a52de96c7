#include "tools/kelcli/JsonEvents.h"

#include <QDateTime>


namespace kelcli {

QByteArray jsonString(QByteArrayView bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append('"');
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '"': out.append("\\\""); continue;
        case '\\': out.append("\\\\"); continue;
        case '\b': out.append("\\b"); continue;
        case '\f': out.append("\\f"); continue;
        case '\n': out.append("\\n"); continue;
        case '\r': out.append("\\r"); continue;
        case '\t': out.append("\\t"); continue;
        default: break;
        }
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0)) {
            // Control characters, also the C1 range, stay visible as escapes.
            out.append("\\u00");
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xf]);
        } else if (b < 0x80) {
            out.append(char(b));
        } else {
            out.append(char(0xc0 | (b >> 6)));
            out.append(char(0x80 | (b & 0x3f)));
        }
    }
    out.append('"');
    return out;
}

QByteArray isoUtc(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toLatin1();
}

namespace {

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

QByteArray publishingEvent(QByteArrayView state, QByteArrayView message, qint64 at)
{
    // Both are UTF-8 text of this program's own, not bytes from the wire.
    return event("Publishing", at) + ",\"state\":" + kel::publish::jsonString(state)
        + ",\"message\":" + kel::publish::jsonString(message) + '}';
}

QByteArray withSensor(QByteArray event, QByteArrayView port, QByteArrayView model, QByteArrayView serial)
{
    event.chop(1);  // the closing brace
    return event + ",\"port\":" + jsonString(port) + ",\"model\":" + jsonString(model)
        + ",\"serial\":" + jsonString(serial) + '}';
}

}  // namespace kelcli
