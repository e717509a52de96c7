#include "tools/kelcli/ReadingRecords.h"

#include "control/link/LineProtocol.h"
#include "tools/kelcli/ExportRecords.h"
#include "tools/kelcli/JsonEvents.h"

#include <cmath>
#include <string>
#include <tuple>

namespace kelcli {

QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading)
{
    QByteArrayView line = measurementLine;
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    ExportRecord record;
    record.utcMs = at;
    std::tie(record.model, record.serial) = identityOf(line);
    record.reading = reading;
    std::string row;
    appendCsvRow(row, record, false);
    return QByteArray(row.data(), qsizetype(row.size()));
}

QPair<QByteArray, QByteArray> measurementIdentity(QByteArrayView line)
{
    const auto [model, serial] = identityOf(line);
    return {model.toByteArray(), serial.toByteArray()};
}

QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor)
{
    auto value = [](float v) { return std::isfinite(v) ? jsonNumber(v) : QByteArrayLiteral("-"); };
    return isoUtc(at) + (sensor.isEmpty() ? QByteArray() : "  " + sensor.toByteArray()) + "  oxygen " + value(reading.concentration) + " \xc2\xb5M  saturation "
        + value(reading.saturation) + " %  temperature " + value(reading.temperature) + " \xc2\xb0" "C";
}

}  // namespace kelcli
