#include "viewer/review/RecordLine.h"

#include "control/link/LineProtocol.h"

#include <QDate>

#include <cmath>
#include <cstring>
#include <limits>

namespace kel::review {
namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
constexpr qint64 kEpochJulianDay = 2440588;

// A value the sensor could not give (nan, an overflow) is no value.
float finiteOrMissing(float v)
{
    return std::isfinite(v) ? v : kMissing;
}

QByteArrayView trimmedLineEnd(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

bool blank(QByteArrayView line)
{
    for (const char c : line)
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    return true;
}

// The next CSV field from `at`, unquoted when written in quotes; `at` moves past its comma.
QByteArrayView csvField(QByteArrayView line, qsizetype& at, bool& ok)
{
    if (at > line.size()) {
        ok = false;
        return {};
    }
    qsizetype end = at;
    QByteArrayView field;
    if (at < line.size() && line[at] == '"') {
        const qsizetype close = line.indexOf('"', at + 1);
        if (close < 0) {
            ok = false;
            return {};
        }
        field = line.sliced(at + 1, close - at - 1);
        end = close + 1;
        if (end < line.size() && line[end] != ',') {
            ok = false;  // a doubled quote inside: not a model or serial number the sensor sends
            return {};
        }
    } else {
        end = line.indexOf(',', at);
        if (end < 0)
            end = line.size();
        field = line.sliced(at, end - at);
    }
    at = end + 1;
    return field;
}

float csvNumber(QByteArrayView field, bool& ok)
{
    if (field.isEmpty())
        return kMissing;
    for (const char c : field)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            ok = false;
    const double v = strtodText(field);
    return std::abs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : kMissing;
}

}  // namespace

RecordLine::Kind RecordLine::read(QByteArrayView line, Sample& sample, QByteArrayView& model, QByteArrayView& serial)
{
    if (line.size() >= kMaxRecordLine)
        return Malformed;
    if (blank(line))
        return Blank;
    if (line.size() > 10 && line[10] == 'T')
        return readCsv(line, sample, model, serial);
    if (line.startsWith("time,"))
        return Header;
    return readKel(line, sample, model, serial);
}

RecordLine::Kind RecordLine::readKel(QByteArrayView line, Sample& sample, QByteArrayView& model,
                                     QByteArrayView& serial)
{
    const std::optional<qint64> seconds = stamps_.seconds(line);
    if (!seconds)
        return Malformed;
    const QByteArrayView measurement = line.sliced(20);
    Reading r;
    if (!parseMeasurement(measurement, r))
        return Malformed;
    sample.ms = clock_.toMs(*seconds, previousMs_);
    previousMs_ = sample.ms;
    sample.value[0] = finiteOrMissing(r.concentration);
    sample.value[1] = finiteOrMissing(r.saturation);
    sample.value[2] = finiteOrMissing(r.temperature);
    // "MEASUREMENT\t4821\t1234\tOxygen:..." as the log keeps it (no spaces).
    model = serial = {};
    const qsizetype t1 = measurement.indexOf('\t');
    const qsizetype t2 = t1 < 0 ? -1 : measurement.indexOf('\t', t1 + 1);
    const qsizetype t3 = t2 < 0 ? -1 : measurement.indexOf('\t', t2 + 1);
    if (t3 > 0) {
        const QByteArrayView m = measurement.sliced(t1 + 1, t2 - t1 - 1), s = measurement.sliced(t2 + 1, t3 - t2 - 1);
        if (!m.contains(':') && !s.contains(':')) {
            model = m;
            serial = s;
        }
    }
    return Record;
}

RecordLine::Kind RecordLine::readCsv(QByteArrayView line, Sample& sample, QByteArrayView& model,
                                     QByteArrayView& serial)
{
    line = trimmedLineEnd(line);
    // "2026-12-13T03:04:05.123Z," and five fields.
    if (line.size() < 25 || line[4] != '-' || line[7] != '-' || line[13] != ':' || line[16] != ':' || line[19] != '.'
        || line[23] != 'Z' || line[24] != ',')
        return Malformed;
    const int hour = fixedDigits(line, 11, 2), minute = fixedDigits(line, 14, 2), second = fixedDigits(line, 17, 2),
              milli = fixedDigits(line, 20, 3);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milli < 0)
        return Malformed;
    if (!csvDateKnown_ || std::memcmp(line.data(), csvDate_, sizeof csvDate_) != 0) {
        const int year = fixedDigits(line, 0, 4), month = fixedDigits(line, 5, 2), day = fixedDigits(line, 8, 2);
        const QDate date = year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
        if (!date.isValid())
            return Malformed;
        std::memcpy(csvDate_, line.data(), sizeof csvDate_);
        csvDayMs_ = (date.toJulianDay() - kEpochJulianDay) * 86400000;
        csvDateKnown_ = true;
    }
    qsizetype at = 25;
    bool ok = true;
    model = csvField(line, at, ok);
    serial = csvField(line, at, ok);
    for (int k = 0; k < kCurves && ok; ++k)
        sample.value[k] = csvNumber(csvField(line, at, ok), ok);
    if (!ok || at <= line.size())  // a field too few or too many
        return Malformed;
    sample.ms = csvDayMs_ + ((hour * 60 + minute) * 60 + second) * 1000 + milli;
    previousMs_ = sample.ms;
    return Record;
}

}  // namespace kel::review
