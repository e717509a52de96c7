/*
 * Readings are written as CSV text by appending to a caller's std::string, so many rows can share
 * one growing buffer. csvRecord picks the model and serial out of the measurement line, which it
 * cuts at the first NUL, and pairs them with the parsed reading and the time. appendCsvRow then
 * writes the ISO time, the two identity fields and the three sensor numbers, plus three
 * compensated values when asked. csvRow does both steps for a single row and copies the result
 * out.
 */
#include "csv/ReadingCsv.h"

#include "control/link/MeasurementIdentity.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kel::csv {
namespace {

// Adding this Julian day number to a count of days since the epoch gives the QDate of that day.
constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01
constexpr qint64 kDay = 86400;

// C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
// differ. Example: -1500 ms gives -2 s and day -1, which reads 1969-12-31T23:59:58.500Z.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void appendNumber(std::string& out, float value)
{
    // A NaN or infinite value leaves its field empty; std::to_chars writes the shortest text that
    // reads back to the same float, with no locale.
    if (!std::isfinite(value))
        return;
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(end - buffer));
}

void appendField(std::string& out, QByteArrayView text)
{
    // A field is quoted only if it holds a comma or a quote, and each quote inside is doubled: a"b
    // becomes "a""b".
    if (!text.contains(',') && !text.contains('"')) {
        out.append(text.data(), size_t(text.size()));
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendDigits(char* at, int value, int width)
{
    // Digits are written from the right and zero-padded to `width`, so 7 at width 2 gives "07";
    // higher digits beyond `width` are dropped.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

}  // namespace

QByteArray csvHeader(bool compensated)
{
    QByteArray header(kCsvHeader);
    if (compensated) {
        // This removes the header's final LF so that the extra columns join the same line.
        header.chop(1);
        header += ",oxygen_corrected_uM,oxygen_corrected_umol_kg,oxygen_corrected_mg_L\n";
    }
    return header;
}

void appendIsoUtc(std::string& out, qint64 utcMs)
{
    const qint64 utcSeconds = floorDiv(utcMs, 1000);
    const qint64 days = floorDiv(utcSeconds, kDay);
    int year = 0, month = 0, day = 0;
    QDate::fromJulianDay(days + kJulianDayOfEpoch).getDate(&year, &month, &day);
    // Because both divisions round down, this is the second of the day, from 0 to 86399, even
    // before the epoch.
    const int second = int(utcSeconds - days * kDay);
    // A year of other than four digits is written as it is, at least four
    // digits wide, as the published messages write it.
    if (year < 1 || year > 9999) {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, year);
        // The year is padded with zeros to four characters, and longer years are kept whole: 12345
        // is written as "12345".
        out.append(size_t(std::max<qsizetype>(0, 4 - (end - digits))), '0');
        out.append(digits, end);
    } else {
        char text[4];
        appendDigits(text, year, 4);
        out.append(text, 4);
    }
    // The digits are written over this template at offsets 1, 4, 7, 10, 13 and 16.
    char text[] = "-00-00T00:00:00.000Z";
    appendDigits(text + 1, month, 2);
    appendDigits(text + 4, day, 2);
    appendDigits(text + 7, second / 3600, 2);
    appendDigits(text + 10, second / 60 % 60, 2);
    appendDigits(text + 13, second % 60, 2);
    appendDigits(text + 16, int(utcMs - utcSeconds * 1000), 3);
    out.append(text, sizeof text - 1);
}

void appendCsvRow(std::string& out, const CsvRecord& r, bool compensated)
{
    appendIsoUtc(out, r.utcMs);
    out += ',';
    appendField(out, r.model);
    out += ',';
    appendField(out, r.serial);
    out += ',';
    appendNumber(out, r.reading.concentration);
    out += ',';
    appendNumber(out, r.reading.saturation);
    out += ',';
    appendNumber(out, r.reading.temperature);
    if (compensated) {
        // As floats, like the sensor's own values: the NetCDF file holds the same numbers.
        for (const double v : {r.compensated.micromolar, r.compensated.perKilogram, r.compensated.mgPerLitre}) {
            out += ',';
            appendNumber(out, float(v));
        }
    }
    out += '\n';
}

CsvRecord csvRecord(qint64 utcMs, QByteArrayView measurementLine, const Reading& reading)
{
    QByteArrayView line = measurementLine;
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    CsvRecord record;
    record.utcMs = utcMs;
    // If the line has no identity, model and serial stay empty and appear as empty fields.
    if (const auto id = kel::measurementIdentityIn(line)) {
        record.model = id->model;
        record.serial = id->serial;
    }
    record.reading = reading;
    return record;
}

QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading)
{
    std::string row;
    appendCsvRow(row, csvRecord(at, measurementLine, reading), false);
    return QByteArray(row.data(), qsizetype(row.size()));
}

}  // namespace kel::csv
