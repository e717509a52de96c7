/*
 * Builds the JSON bodies of published messages by hand, as QByteArray text with fixed keys in a
 * fixed order. Small helpers do the parts: dates go through rfc3339Millis, strings through
 * jsonString (or jsonLatin1String for raw bytes), floats through jsonNumber, and counters through
 * unsigned64. All numbers are formatted with std::to_chars, so the output does not depend on the
 * locale. dataPayload, metaPayload and the two status builders each produce one object by joining
 * these parts.
 */
#include "publish/Payloads.h"

#include <QString>

#include <charconv>
#include <cmath>

namespace kel::publish {

namespace {

// The units as they are shown to people, in UTF-8.
constexpr const char* kMicroMolar = "\xc2\xb5M";   // µM
constexpr const char* kPercent = "%";
constexpr const char* kCelsius = "\xc2\xb0\x43";   // °C

// Pads with zeros on the left up to width and never cuts the number. For example, month 3 at width
// 2 gives "03", and year 12345 at width 4 stays "12345".
void appendDigits(QByteArray& out, long long value, int width)
{
    // 24 chars are enough for any 64-bit decimal with its sign.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    const int length = int(end - buf);
    for (int i = length; i < width; ++i)
        out += '0';
    out.append(buf, length);
}

// Plain decimal, with no padding and no sign.
QByteArray unsigned64(quint64 value)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, int(end - buf));
}

}  // namespace

QByteArray rfc3339Millis(const QDateTime& instant)
{
    // The input is converted to UTC first, so any offset it carries is folded in. For example,
    // 09:05:07.004 UTC is written as "T09:05:07.004Z".
    const QDateTime utc = instant.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    QByteArray out;
    // 24 bytes is the exact length of the result when the year has four digits.
    out.reserve(24);
    appendDigits(out, d.year(), 4);
    out += '-';
    appendDigits(out, d.month(), 2);
    out += '-';
    appendDigits(out, d.day(), 2);
    out += 'T';
    appendDigits(out, t.hour(), 2);
    out += ':';
    appendDigits(out, t.minute(), 2);
    out += ':';
    appendDigits(out, t.second(), 2);
    out += '.';
    appendDigits(out, t.msec(), 3);
    out += 'Z';
    return out;
}

QByteArray rfc3339Millis(qint64 msecsSinceEpoch)
{
    return rfc3339Millis(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC));
}

QByteArray jsonLatin1String(QByteArrayView bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append('"');
    // Each input byte is one Latin-1 code point. Bytes below 0x80 are written as they are, and
    // higher bytes become two-byte UTF-8.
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
            out.append("\\u00");
            out.append(hex[b >> 4]);
            out.append(hex[b & 0xf]);
        } else if (b < 0x80) {
            out.append(char(b));
        } else {
            // Two-byte UTF-8 for U+0080..U+00FF. For example, byte 0xe9 becomes 0xc3 0xa9.
            out.append(char(0xc0 | (b >> 6)));
            out.append(char(0x80 | (b & 0x3f)));
        }
    }
    out.append('"');
    return out;
}

QByteArray jsonString(QByteArrayView text)
{
    // Through QString so that bytes which are not UTF-8 become U+FFFD.
    const QByteArray utf8 = QString::fromUtf8(text).toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // Only the quote, the backslash and bytes below 0x20 are escaped. Multi-byte UTF-8
        // sequences pass through unchanged, because every byte in them is 0x80 or above.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

QByteArray jsonNumber(float value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char buf[32];
    // to_chars with no format gives the shortest text that reads back as the same float; for
    // example, 0.1f is written as "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, int(end - buf));
}

QByteArray dataPayload(const DataFields& f)
{
    QByteArray out;
    out.reserve(256);
    out += "{\"time\":\"" + rfc3339Millis(f.arrivedUtc) + '"';
    // When run is empty, the key is left out entirely rather than written as "".
    if (!f.run.isEmpty())
        out += ",\"run\":" + jsonString(f.run);
    out += ",\"seq\":" + unsigned64(f.seq);
    out += ",\"model\":" + jsonString(f.model) + ",\"serial\":" + jsonString(f.serial);
    out += ",\"o2_concentration\":" + jsonNumber(f.reading.concentration);
    out += ",\"air_saturation\":" + jsonNumber(f.reading.saturation);
    out += ",\"temperature\":" + jsonNumber(f.reading.temperature);
    out += QByteArray(",\"units\":{\"o2_concentration\":\"") + kMicroMolar + "\",\"air_saturation\":\"" + kPercent
        + "\",\"temperature\":\"" + kCelsius + "\"}}";
    return out;
}

QByteArray metaPayload(QByteArrayView model, QByteArrayView serial, int intervalSeconds)
{
    QByteArray out;
    out += "{\"model\":" + jsonString(model) + ",\"serial\":" + jsonString(serial) + ",\"interval_s\":";
    if (intervalSeconds < 0) {
        out += "null";
    } else {
        // intervalSeconds is known to be non-negative here, so the cast keeps its value.
        out += unsigned64(quint64(intervalSeconds));
    }
    out += QByteArray(",\"values\":{")
        + "\"o2_concentration\":{\"unit\":\"" + kMicroMolar
        + "\",\"standard_name\":\"mole_concentration_of_dissolved_molecular_oxygen_in_sea_water\""
          ",\"note\":\"micromole per litre\"},"
        + "\"air_saturation\":{\"unit\":\"" + kPercent
        + "\",\"standard_name\":\"fractional_saturation_of_oxygen_in_sea_water\""
          ",\"note\":\"the value is in percent (100 = saturated with air); divide by 100 for the fraction the "
          "standard name means\"},"
        + "\"temperature\":{\"unit\":\"" + kCelsius
        + "\",\"standard_name\":\"temperature_of_sensor_for_oxygen_in_sea_water\""
          ",\"note\":\"the optode's own temperature\"}}}";
    return out;
}

QByteArray hostStatusPayload(bool online, quint64 dropped)
{
    // A zero count leaves "dropped" out. For example, (false, 5) gives
    // {"state":"offline","dropped":5}.
    QByteArray out = online ? "{\"state\":\"online\"" : "{\"state\":\"offline\"";
    if (dropped > 0)
        out += ",\"dropped\":" + unsigned64(dropped);
    return out + '}';
}

const char* stateName(SensorState state)
{
    switch (state) {
    case SensorState::Online: return "online";
    case SensorState::NoData: return "no-data";
    case SensorState::PortLost: return "port-lost";
    case SensorState::Stopped: return "stopped";
    }
    // Reached only for a value outside the four named enumerators.
    return "unknown";
}

QByteArray sensorStatusPayload(SensorState state, quint64 dropped)
{
    // For example, (NoData, 0) gives {"state":"no-data"}.
    QByteArray out = QByteArray("{\"state\":\"") + stateName(state) + '"';
    if (dropped > 0)
        out += ",\"dropped\":" + unsigned64(dropped);
    return out + '}';
}

}  // namespace kel::publish
