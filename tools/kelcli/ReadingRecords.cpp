#include "tools/kelcli/ReadingRecords.h"

#include "control/link/LogRecord.h"

#include "control/link/LineProtocol.h"
#include "tools/kelcli/JsonEvents.h"

#include <QDateTime>

#include <cmath>

namespace kelcli {
namespace {

QByteArray number(float value)
{
    return std::isfinite(value) ? jsonNumber(value) : QByteArray();
}

// A field as CSV: quoted when it holds a separator, a quote or a line end.
QByteArray csvField(QByteArrayView text)
{
    QByteArray field(text.data(), text.size());
    if (field.contains(',') || field.contains('"') || field.contains('\n') || field.contains('\r'))
        return '"' + field.replace("\"", "\"\"") + '"';
    return field;
}


}  // namespace

QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading)
{
    QByteArrayView line = measurementLine;
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    const auto [model, serial] = measurementIdentity(line);
    return isoUtc(at) + ',' + csvField(model) + ',' + csvField(serial) + ',' + number(reading.concentration) + ','
        + number(reading.saturation) + ',' + number(reading.temperature) + '\n';
}

std::optional<QByteArray> csvRowFromLogRecord(QByteArrayView record)
{
    if (record.size() < 21 || record[4] != '-' || record[7] != '-' || record[10] != '\t' || record[13] != ':'
        || record[16] != ':' || record[19] != '\t')
        return std::nullopt;
    const int year = kel::fixedDigits(record, 0, 4), month = kel::fixedDigits(record, 5, 2), day = kel::fixedDigits(record, 8, 2);
    // Every place a digit: QDate would take year -1 (a letter there) as 1 BC.
    const QDate date = year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
    const int hour = kel::fixedDigits(record, 11, 2), minute = kel::fixedDigits(record, 14, 2), second = kel::fixedDigits(record, 17, 2);
    if (!date.isValid() || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const QDateTime local(date, QTime(hour, minute, second), Qt::LocalTime);
    if (!local.isValid())  // a clock time the zone skipped that night
        return std::nullopt;
    const QByteArrayView line = record.sliced(20);
    Reading reading;
    if (!kel::parseMeasurement(line, reading))
        return std::nullopt;
    return csvRow(local.toMSecsSinceEpoch(), line, reading);
}

QPair<QByteArray, QByteArray> measurementIdentity(QByteArrayView line)
{
    QList<QByteArray> words;
    for (const QByteArray& w : QByteArray(line.data(), line.size()).simplified().split(' ')) {
        if (!w.isEmpty())
            words.append(w);
        if (words.size() == 3)
            break;
    }
    if (words.size() < 3 || words[1].contains(':') || words[2].contains(':'))
        return {};
    return {words[1], words[2]};
}

QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor)
{
    auto value = [](float v) { return std::isfinite(v) ? jsonNumber(v) : QByteArrayLiteral("-"); };
    return isoUtc(at) + (sensor.isEmpty() ? QByteArray() : "  " + sensor.toByteArray()) + "  oxygen " + value(reading.concentration) + " \xc2\xb5M  saturation "
        + value(reading.saturation) + " %  temperature " + value(reading.temperature) + " \xc2\xb0" "C";
}

}  // namespace kelcli
