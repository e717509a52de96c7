#pragma once
// Durations on the command line: a number with a unit ("500ms", "2s", "5m",
// "1h", "1.5s"), or a bare number in the unit the option has always had.
// Read with the C library's rules, never the user's locale.

#include <QByteArrayView>

#include <optional>

namespace cli {

// Milliseconds, rounded to the nearest; nothing when the text is not a
// duration or is longer than maxMs.
std::optional<qint64> parseDuration(QByteArrayView text, qint64 bareUnitMs, qint64 maxMs);

}  // namespace cli
