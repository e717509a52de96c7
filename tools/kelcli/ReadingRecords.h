#pragma once
// A reading as a CSV row (for pandas, R, spreadsheets) and as a line for
// people. CSV: header below, time in ISO 8601 UTC with milliseconds, numbers
// in their shortest exact form with a decimal point whatever the locale, an
// empty field for a value the sensor sent as "nan", LF line ends.

#include "control/link/Reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QPair>

#include <optional>

namespace kelcli {

inline constexpr char kCsvHeader[] = "time,model,serial,oxygen_uM,saturation_percent,temperature_C\n";

// The row for a measurement line (model and serial number are taken from it)
// and its parsed reading, received at `at` ms since the epoch.
QByteArray csvRow(qint64 at, QByteArrayView measurementLine, const Reading& reading);

// "2026-12-13T03:04:05.123Z  oxygen 251.3 µM  saturation 96.1 %  temperature 20.5 °C" (UTF-8);
// with a `sensor` label ("ttyUSB0 4821-1234") after the time when several are watched.
QByteArray readingText(qint64 at, const Reading& reading, QByteArrayView sensor = {});

}  // namespace kelcli
