/*
 * Builds export's rows. LocalToUtc turns the log's local second counts into UTC with one zone
 * lookup per minute, and appendIsoUtc writes the time into fixed digit slots. appendCsvRow then
 * appends the remaining fields, quoting text where needed and leaving a non-finite number empty.
 * Everything is appended to one std::string that the caller owns.
 */
#include "tools/kelcli/ExportRecords.h"

#include "tools/kelcli/JsonEvents.h"
#include "tools/kelcli/ReadingRecords.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace kelcli {
namespace {

constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01
constexpr qint64 kDay = 86400;

// Rounds toward minus infinity: floorDiv(-1, 60) is -1, where -1 / 60 is 0, so times before the
// epoch or before midnight fall into the right minute and day.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void appendNumber(std::string& out, float value)
{
    // A NaN or an infinity leaves the field empty.
    if (!std::isfinite(value))
        return;
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(end - buffer));
}

void appendField(std::string& out, QByteArrayView text)
{
    // Quoted only when needed, with each quote inside doubled: a,"b becomes "a,""b".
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

// Writes value right to left into exactly width characters (7 with width 2 gives 07) and writes no
// terminator.
void appendDigits(char* at, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

}  // namespace

std::optional<qint64> LocalToUtc::utcSeconds(qint64 localSeconds)
{
    const qint64 minute = floorDiv(localSeconds, 60);
    // The zone is asked again only when the minute changes; a record at 12:00:30 reuses the offset
    // found for 12:00.
    if (minute != minute_) {
        minute_ = minute;
        const qint64 day = floorDiv(minute, 1440);
        const int minuteOfDay = int(minute - day * 1440);
        const QDateTime local(QDate::fromJulianDay(day), QTime(minuteOfDay / 60, minuteOfDay % 60), Qt::LocalTime);
        // Invalid: a clock time the zone skipped that night.
        offset_ = local.isValid() ? std::optional<qint64>((day - kJulianDayOfEpoch) * kDay + minuteOfDay * 60
                                                          - local.toSecsSinceEpoch())
                                  : std::nullopt;
    }
    if (!offset_)
        return std::nullopt;
    // localSeconds counts from Julian day 0. At UTC+2, 2440588*86400+43200 gives 43200-7200 =
    // 36000, which is 10:00 UTC on 1970-01-01.
    return localSeconds - kJulianDayOfEpoch * kDay - *offset_;
}

QByteArray exportCsvHeader(bool compensated)
{
    QByteArray header(kCsvHeader);
    if (compensated) {
        // Drops the header's last character, the line end, which the added columns bring back.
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
    // A year outside 1 to 9999 does not fit the four fixed digits, so isoUtc writes the time
    // instead.
    if (year < 1 || year > 9999) {  // not four digits: as Qt writes it
        const QByteArray text = isoUtc(utcMs);
        out.append(text.constData(), size_t(text.size()));
        return;
    }
    // floorDiv keeps the second and the millisecond non-negative. For example, utcMs -1 gives day
    // -1, second 86399 and 999 ms, which is 1969-12-31T23:59:59.999Z.
    const int second = int(utcSeconds - days * kDay);
    char text[] = "0000-00-00T00:00:00.000Z";
    appendDigits(text, year, 4);
    appendDigits(text + 5, month, 2);
    appendDigits(text + 8, day, 2);
    appendDigits(text + 11, second / 3600, 2);
    appendDigits(text + 14, second / 60 % 60, 2);
    appendDigits(text + 17, second % 60, 2);
    appendDigits(text + 20, int(utcMs - utcSeconds * 1000), 3);
    // sizeof text - 1 leaves out the terminating NUL, so 24 characters are appended.
    out.append(text, sizeof text - 1);
}

void appendCsvRow(std::string& out, const ExportRecord& r, bool compensated)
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

}  // namespace kelcli
