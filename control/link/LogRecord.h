#pragma once
// Reading a measurement log back: one record is "%Y-%m-%d\t%H:%M:%S\t" and the
// measurement line (see formatLogRecord in MeasurementLog.h for the writing
// side). Header-only so `kelcli plot`, `kelcli export`, the viewer's review of
// a recording, their tests and the fuzzing harness share the one reader.
//
// A long log is read at the speed of the disk: large blocks into one reused
// buffer, lines found with memchr, the stamp read by hand (its day looked up
// once per day of the log, not once per record), the measurement parsed in
// place. The memory used does not grow with the log.

#include "control/link/LineProtocol.h"
#include "control/link/Reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QIODevice>

#include <cstring>
#include <optional>
#include <type_traits>

namespace kel {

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

// Reads the fixed "yyyy-MM-dd\tHH:mm:ss\t" that starts a record, remembering
// the last day it read: a log holds many records of each day.
class LogStampReader {
public:
    // Seconds of the stamp at the start of `line` (Julian day * 86400 + the
    // time of day); nothing when the line does not start with a valid stamp.
    std::optional<qint64> seconds(QByteArrayView line)
    {
        if (line.size() < 21 || line[4] != '-' || line[7] != '-' || line[10] != '\t' || line[13] != ':'
            || line[16] != ':' || line[19] != '\t')
            return std::nullopt;
        const int hour = fixedDigits(line, 11, 2), minute = fixedDigits(line, 14, 2), second = fixedDigits(line, 17, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            return std::nullopt;
        if (!known_ || std::memcmp(line.data(), date_, sizeof date_) != 0) {
            const int year = fixedDigits(line, 0, 4), month = fixedDigits(line, 5, 2), day = fixedDigits(line, 8, 2);
            // Every place a digit: QDate would take year -1 (a letter there) as 1 BC.
            const QDate date = year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
            if (!date.isValid())
                return std::nullopt;
            std::memcpy(date_, line.data(), sizeof date_);
            day_ = date.toJulianDay();
            known_ = true;
        }
        return day_ * 86400 + hour * 3600 + minute * 60 + second;
    }

private:
    char date_[10] = {};
    qint64 day_ = 0;
    bool known_ = false;
};

inline std::optional<LogRecord> parseLogRecord(QByteArrayView line, LogStampReader& stamps)
{
    const std::optional<qint64> seconds = stamps.seconds(line);
    LogRecord r;
    if (!seconds || !parseMeasurement(line.sliced(20), r.reading))
        return std::nullopt;
    r.seconds = *seconds;
    return r;
}

inline std::optional<LogRecord> parseLogRecord(QByteArrayView line)
{
    LogStampReader stamps;
    return parseLogRecord(line, stamps);
}

// Calls f(record) for every record read from a device, from where it stands
// to its end; counts the lines that are not one. A line of kMaxLine bytes or
// more (with its line feed) is malformed and skipped whole; blank lines are
// not counted. Lines end in LF (a CR before it belongs to the measurement
// line, which reads it as its end); the last line may lack it.
class LogReader {
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr qsizetype kBlock = 1024 * 1024;  // read at once; holds any line not too long

    explicit LogReader(QIODevice& device) : device_(device) {}

    template <class F>
    void read(F&& f)
    {
        lines_ = malformed_ = 0;
        stopped_ = false;
        buffer_.resize(kBlock);
        char* const base = buffer_.data();
        qsizetype begin = 0, end = 0;  // the bytes not yet looked at
        bool skipping = false;         // within the rest of an overlong line
        for (bool more = true; more && !stopped_;) {
            const qint64 n = device_.read(base + end, kBlock - end);
            more = n > 0;
            if (more)
                end += qsizetype(n);
            while (const void* lf = !stopped_ && begin < end ? std::memchr(base + begin, '\n', size_t(end - begin))
                                                             : nullptr) {
                const qsizetype next = static_cast<const char*>(lf) - base + 1;
                take(QByteArrayView(base + begin, next - begin), skipping, f);
                skipping = false;
                begin = next;
            }
            if (!more) {
                if (!stopped_ && (skipping || begin < end))  // the last line, without its line feed
                    take(QByteArrayView(base + begin, end - begin), skipping, f);
                break;
            }
            // An unfinished line moves to the front; one that is already too
            // long is not kept, only its end is looked for.
            if (end - begin >= kMaxLine) {
                skipping = true;
                begin = end;
            }
            std::memmove(base, base + begin, size_t(end - begin));
            end -= begin;
            begin = 0;
        }
    }
    qint64 lines() const { return lines_; }
    qint64 malformed() const { return malformed_; }
    // Called from f: read() hands over no further line and returns.
    void stop() { stopped_ = true; }

private:
    template <class F>
    void take(QByteArrayView line, bool overlong, F& f)
    {
        if (!overlong && line.size() >= kMaxLine)
            overlong = true;
        if (!overlong && blank(line))
            return;
        ++lines_;
        const std::optional<LogRecord> r = overlong ? std::nullopt : parseLogRecord(line, stamps_);
        if (!r)
            ++malformed_;
        else if constexpr (std::is_invocable_v<F&, const LogRecord&, QByteArrayView>)
            f(*r, line);  // for a reader that wants more of the line (the sensor's model and serial)
        else
            f(*r);
    }
    static bool blank(QByteArrayView line)
    {
        for (const char c : line)
            if (c != ' ' && (c < '\t' || c > '\r'))
                return false;
        return true;
    }

    QIODevice& device_;
    QByteArray buffer_;
    LogStampReader stamps_;
    qint64 lines_ = 0;
    qint64 malformed_ = 0;
    bool stopped_ = false;
};

}  // namespace kel
