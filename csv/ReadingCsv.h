#pragma once
// Readings as CSV rows (for pandas, R, spreadsheets), the one form that
// `kelcli monitor --csv`, `kelcli export` and the viewer's review write:
// the header below, time in ISO 8601 UTC with milliseconds, the sensor's
// model and serial number, numbers in the shortest text that reads back to
// the same value with a decimal point whatever the locale, an empty field for
// a value that is not a number ("nan" from the sensor), LF line ends. The
// rows are built with std::to_chars into one growing buffer: a night's log at
// a second a reading is tens of thousands of rows, a long mooring millions.

#include "control/link/Reading.h"
#include "science/OxygenCompensation.h"

#include <QByteArray>
#include <QByteArrayView>

#include <string>

namespace kel::csv {

inline constexpr char kCsvHeader[] = "time,model,serial,oxygen_uM,saturation_percent,temperature_C\n";

struct CsvRecord {
    qint64 utcMs = 0;  // since the epoch
    QByteArrayView model;
    QByteArrayView serial;
    Reading reading;
    // Filled only for the compensated columns (the water was given).
    kel::science::CompensatedOxygen compensated;
};

// The header; with the compensated columns after temperature_C.
QByteArray csvHeader(bool compensated);
// One row, appended to `out`; model and serial as they are (cut the line at
// a NUL first).
void appendCsvRow(std::string& out, const CsvRecord& record, bool compensated);
// "2026-12-13T03:04:05.123Z".
void appendIsoUtc(std::string& out, qint64 utcMs);

// The record of a measurement line (model and serial number are taken from
// it, up to a NUL) and its parsed reading, at `utcMs` since the epoch; it
// refers to the line's bytes.
CsvRecord csvRecord(qint64 utcMs, QByteArrayView measurementLine, const Reading& reading);
// Its row, received at `at` ms since the epoch.
QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading);

}  // namespace kel::csv
