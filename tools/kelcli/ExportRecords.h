#pragma once
// The records of a .kel log as `export` writes them: the log's local clock
// times made UTC, the sensor's model and serial number, the reading and, when
// the water was given, the oxygen compensated for it. The CSV rows are built
// with std::to_chars into one growing buffer (a night's log at a second a
// reading is tens of thousands of rows; a long mooring millions), in the same
// form as monitor's rows (ReadingRecords.h): a decimal point whatever the
// locale, the shortest text that reads back to the same value, an empty field
// for a value that is not a number.

#include "control/link/Reading.h"
#include "science/OxygenCompensation.h"

#include <QByteArray>
#include <QByteArrayView>

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace kelcli {

// A log's local times as UTC with this machine's zone for their date. The
// zone is asked once per minute of the log: its offsets change on whole
// minutes, and a log holds many records a minute.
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

struct ExportRecord {
    qint64 utcMs = 0;  // since the epoch
    QByteArrayView model;
    QByteArrayView serial;
    Reading reading;
    // Filled only when the export compensates (the water was given).
    kel::science::CompensatedOxygen compensated;
};

// The CSV header; with the compensated columns after temperature_C.
QByteArray exportCsvHeader(bool compensated);
// One row, appended to `out`; model and serial as they are (cut the line at
// a NUL first).
void appendCsvRow(std::string& out, const ExportRecord& record, bool compensated);
// "2026-12-13T03:04:05.123Z".
void appendIsoUtc(std::string& out, qint64 utcMs);

}  // namespace kelcli
