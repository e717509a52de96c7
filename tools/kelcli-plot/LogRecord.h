#pragma once
// Reading a measurement log back: one record is "%Y-%m-%d\t%H:%M:%S\t" and the
// measurement line. Header-only so `plot`, its tests and the fuzzing harness
// share the one reader.

#include "control/link/LineProtocol.h"
#include "control/link/Reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QIODevice>
#include <QString>
#include <QTime>

#include <optional>

namespace kelcli {

struct LogRecord {
    qint64 seconds = 0;  // of the time stamp, taken as it stands (no time zone)
    Reading reading;
};

// The number written with digits at [at, at + n), or -1 when one is not a digit.
inline int fixedDigits(QByteArrayView text, qsizetype at, qsizetype n)
{
    int value = 0;
    for (qsizetype i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

inline std::optional<LogRecord> parseLogRecord(QByteArrayView line)
{
    // Fixed places: "yyyy-MM-dd\tHH:mm:ss\t". Read by hand, not through a
    // format string: a long log has millions of these.
    if (line.size() < 21 || line[4] != '-' || line[7] != '-' || line[10] != '\t' || line[13] != ':'
        || line[16] != ':' || line[19] != '\t')
        return std::nullopt;
    const QDate date(fixedDigits(line, 0, 4), fixedDigits(line, 5, 2), fixedDigits(line, 8, 2));
    const int hour = fixedDigits(line, 11, 2), minute = fixedDigits(line, 14, 2), second = fixedDigits(line, 17, 2);
    if (!date.isValid() || hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const QTime time(hour, minute, second);
    LogRecord r;
    if (!kel::parseMeasurement(line.sliced(20), r.reading))
        return std::nullopt;
    r.seconds = date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
    return r;
}

// Calls f(record) for every record read from a device; counts the lines that
// are not one. Lines longer than kMaxLine are malformed and skipped whole.
class LogReader {
public:
    static constexpr qint64 kMaxLine = 64 * 1024;

    explicit LogReader(QIODevice& device) : device_(device) {}

    template <class F>
    void read(F&& f)
    {
        lines_ = malformed_ = 0;
        // One buffer for every line: readLine() returning a QByteArray would
        // allocate kMaxLine bytes for each line of the log.
        buffer_.resize(kMaxLine);
        while (!device_.atEnd()) {
            qint64 n = device_.readLine(buffer_.data(), kMaxLine);
            if (n < 0)
                break;
            QByteArrayView line(buffer_.constData(), n);
            bool tooLong = false;
            while (!line.endsWith('\n') && !device_.atEnd()) {  // drop the rest of an overlong line
                tooLong = true;
                n = device_.readLine(buffer_.data(), kMaxLine);
                if (n <= 0)
                    break;
                line = QByteArrayView(buffer_.constData(), n);
            }
            if (!tooLong && line.trimmed().isEmpty())
                continue;
            ++lines_;
            const std::optional<LogRecord> r = tooLong ? std::nullopt : parseLogRecord(line);
            if (r)
                f(*r);
            else
                ++malformed_;
        }
    }
    qint64 lines() const { return lines_; }
    qint64 malformed() const { return malformed_; }

private:
    QIODevice& device_;
    QByteArray buffer_;
    qint64 lines_ = 0;
    qint64 malformed_ = 0;
};

}  // namespace kelcli
