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

// oxygen_corrected_uM, oxygen_corrected_umol_kg, oxygen_corrected_mg_L.
constexpr int kCompensatedColumns = 3;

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

// A number as the sensor writes it ("250.01", "-1.5"), read in place when it
// has at most 15 digits: those digits as an integer over a power of ten up to
// 1e15 are two exact doubles, and their quotient, one correctly rounded
// division, is the double from_chars reads (the fast path of decimal
// conversion). Anything else (a sign +, an exponent, nan) is left to the
// general reader: false.
bool plainNumber(const char*& p, const char* end, float& out)
{
    static constexpr double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* q = p;
    const bool negative = q < end && *q == '-';
    q += negative;
    quint64 digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; q < end; ++q) {
        const char c = *q;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + quint64(c - '0');
            ++count;
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0 || count > 15)
        return false;
    const double v = double(digits) / kTens[decimals];
    out = float(negative ? -v : v);
    p = q;
    return true;
}

// The measurement line as the log keeps it, read in one pass:
// "MEASUREMENT\t4821\t1234\tOxygen:\t250.01\tSaturation:\t92.00\tTemperature:\t15.00"
// and the line end. Gives what parseMeasurement and the fields' tabs give for
// such a line; false for any other form, which the general reader takes.
bool plainMeasurement(QByteArrayView line, Reading& r, QByteArrayView& model, QByteArrayView& serial)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    auto literal = [&](const char* text, qsizetype n) {
        if (end - p < n || std::memcmp(p, text, size_t(n)) != 0)
            return false;
        p += n;
        return true;
    };
    // A model or serial number: letters, digits, '.', '-' or '_' up to a tab.
    auto name = [&](QByteArrayView& out) {
        const char* const from = p;
        for (; p < end && *p != '\t'; ++p) {
            const char c = *p;
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-'
                  || c == '_'))
                return false;
        }
        out = QByteArrayView(from, p - from);
        // The general reader looks for the first "Oxygen" in the line.
        if (p == end || out.isEmpty() || (out.size() >= 6 && out.contains("Oxygen")))
            return false;
        ++p;  // past the tab
        return true;
    };
    auto value = [&](float& out, bool last) {
        if (!plainNumber(p, end, out))
            return false;
        if (!last)
            return p < end && *p++ == '\t';
        return p == end || *p == '\r' || *p == '\n';
    };
    return literal("MEASUREMENT\t", 12) && name(model) && name(serial) && literal("Oxygen:\t", 8)
        && value(r.concentration, false) && literal("Saturation:\t", 12) && value(r.saturation, false)
        && literal("Temperature:\t", 13) && value(r.temperature, true);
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
    const bool plain = plainMeasurement(measurement, r, model, serial);
    if (!plain && !parseMeasurement(measurement, r))
        return Malformed;
    sample.ms = clock_.toMs(*seconds, previousMs_);
    previousMs_ = sample.ms;
    sample.value[kConcentration] = finiteOrMissing(r.concentration);
    sample.value[kSaturation] = finiteOrMissing(r.saturation);
    sample.value[kTemperature] = finiteOrMissing(r.temperature);
    sample.value[kCompensated] = kMissing;
    if (plain)
        return Record;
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
    // "2026-12-13T03:04:05.123Z," and five fields, or eight with the compensated ones.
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
    for (int k = 0; k < kLineValues && ok; ++k)
        sample.value[k] = csvNumber(csvField(line, at, ok), ok);
    sample.value[kCompensated] = kMissing;
    // An export made for a water has its three compensated columns after
    // temperature_C; the review works them out for its own water setting, so
    // they are checked and passed over.
    if (ok && at <= line.size())
        for (int k = 0; k < kCompensatedColumns && ok; ++k)
            csvNumber(csvField(line, at, ok), ok);
    if (!ok || at <= line.size())  // a field too few or too many
        return Malformed;
    sample.ms = csvDayMs_ + ((hour * 60 + minute) * 60 + second) * 1000 + milli;
    previousMs_ = sample.ms;
    return Record;
}

}  // namespace kel::review
