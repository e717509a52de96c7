/*
 * Turns one received reading into a CSV row or into a line for people. csvRow cuts the raw
 * measurement line at its first NUL byte, takes the model and serial from what is left, and hands
 * an ExportRecord to appendCsvRow. readingText joins the ISO UTC time, an optional sensor label
 * and the three values, showing a value that is not finite as a dash.
 */
#include "tools/kelcli/ReadingRecords.h"

#include "control/link/LineProtocol.h"
#include "control/link/MeasurementIdentity.h"
#include "tools/kelcli/ExportRecords.h"
#include "tools/kelcli/JsonEvents.h"

#include <cmath>
#include <string>
#include <tuple>

namespace kelcli {

QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading)
{
    QByteArrayView line = measurementLine;
    // Only the bytes before a NUL are searched for the identity. A line with no NUL is used whole.
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    ExportRecord record;
    record.utcMs = at;
    if (const auto id = kel::measurementIdentityIn(line)) {
        record.model = id->model;
        record.serial = id->serial;
    }
    record.reading = reading;
    std::string row;
    appendCsvRow(row, record, false);
    return QByteArray(row.data(), qsizetype(row.size()));
}

QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor)
{
    auto value = [](float v) { return std::isfinite(v) ? jsonNumber(v) : QByteArrayLiteral("-"); };
    return isoUtc(at) + (sensor.isEmpty() ? QByteArray() : "  " + sensor.toByteArray()) + "  oxygen " + value(reading.concentration) + " \xc2\xb5M  saturation "
        + value(reading.saturation) + " %  temperature " + value(reading.temperature) + " \xc2\xb0" "C";
}

}  // namespace kelcli
