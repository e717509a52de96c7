#pragma once
// A .kel log's local clock times as UTC with this machine's zone for their
// date, for `export`. The zone is asked once per minute of the log: its
// offsets change on whole minutes, and a log holds many records a minute.

#include <QtGlobal>

#include <limits>
#include <optional>

namespace kelcli {

class LocalToUtc {
public:
    // `localSeconds` as LogRecord::seconds (Julian day * 86400 + time of day);
    // seconds since the epoch, or nothing for a clock time the zone skipped.
    // The same as QDateTime(date, time, Qt::LocalTime) for each record.
    std::optional<qint64> utcSeconds(qint64 localSeconds);

private:
    qint64 minute_ = std::numeric_limits<qint64>::min();
    std::optional<qint64> offset_;  // local minus UTC, for minute_
};

}  // namespace kelcli
