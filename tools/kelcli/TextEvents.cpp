/*
 * Builds the text-format event lines. Each line begins with stamp(): the UTC time from isoUtc,
 * then the sensor label after two spaces when one is given. An empty label adds nothing, so a line
 * for a single sensor carries only the time.
 */
#include "tools/kelcli/TextEvents.h"

#include "tools/kelcli/JsonEvents.h"

#include <cmath>

namespace kelcli {
namespace {

QByteArray stamp(qint64 at, QByteArrayView sensor)
{
    return isoUtc(at) + (sensor.isEmpty() ? QByteArray() : "  " + sensor.toByteArray());
}

}  // namespace

QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor)
{
    // A NaN or infinite field prints as "-" instead of going to jsonNumber, so that field still
    // keeps its place in the line.
    auto value = [](float v) { return std::isfinite(v) ? jsonNumber(v) : QByteArrayLiteral("-"); };
    return stamp(at, sensor) + "  oxygen " + value(reading.concentration) + " \xc2\xb5M  saturation "
        + value(reading.saturation) + " %  temperature " + value(reading.temperature) + " \xc2\xb0" "C";
}

QByteArray sentText(qint64 at, QByteArrayView lastSent, QByteArrayView sensor)
{
    // Strips every trailing CR and LF in any order, so "Get_Interval\r\n" shows as "Get_Interval".
    // An empty view stays empty.
    while (lastSent.endsWith('\n') || lastSent.endsWith('\r'))
        lastSent.chop(1);
    return stamp(at, sensor) + "  > " + lastSent.toByteArray();
}

QByteArray receivedText(qint64 at, QByteArrayView received, QByteArrayView sensor)
{
    return stamp(at, sensor) + "  < " + received.toByteArray();
}

}  // namespace kelcli
