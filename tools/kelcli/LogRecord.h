#pragma once
// Reading a measurement log back: one record is "%Y-%m-%d\t%H:%M:%S\t" and the
// measurement line. Header-only so `plot`, its tests and the fuzzing harness
// share the one reader.

#include "control/link/LineProtocol.h"
#include "control/link/Reading.h"

#include <QByteArray>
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

inline std::optional<LogRecord> parseLogRecord(QByteArrayView line)
{
    if (line.size() < 21 || line[10] != '\t' || line[19] != '\t')
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromLatin1(line.first(10)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(line.sliced(11, 8)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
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
        while (!device_.atEnd()) {
            QByteArray line = device_.readLine(kMaxLine);
            bool tooLong = false;
            while (!line.endsWith('\n') && !device_.atEnd()) {  // drop the rest of an overlong line
                tooLong = true;
                line = device_.readLine(kMaxLine);
                if (line.isEmpty())
                    break;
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
    qint64 lines_ = 0;
    qint64 malformed_ = 0;
};

}  // namespace kelcli
