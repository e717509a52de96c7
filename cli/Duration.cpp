/*
 * Turns text such as "1.5h" or "250" into milliseconds: a run of digits and dots, then an optional
 * unit (ms, s, m or min, h). A bare number uses the caller's bareUnitMs. Missing digits, a
 * malformed number, an unknown unit or a result above maxMs give nullopt.
 */
#include "cli/Duration.h"

#include <charconv>
#include <cmath>

namespace cli {

std::optional<qint64> parseDuration(QByteArrayView text, qint64 bareUnitMs, qint64 maxMs)
{
    qsizetype digitsEnd = 0;
    // Any number of dots is let through here; "1.2.3" is still rejected below, because from_chars
    // stops at the second dot.
    while (digitsEnd < text.size() && ((text[digitsEnd] >= '0' && text[digitsEnd] <= '9') || text[digitsEnd] == '.'))
        ++digitsEnd;
    if (digitsEnd == 0)
        return std::nullopt;
    double value = 0;
    const char* begin = text.data();
    const auto [end, error] = std::from_chars(begin, begin + digitsEnd, value, std::chars_format::fixed);
    if (error != std::errc() || end != begin + digitsEnd || !std::isfinite(value))
        return std::nullopt;

    const QByteArrayView unit = text.sliced(digitsEnd);
    qint64 unitMs = 0;
    if (unit.isEmpty())
        unitMs = bareUnitMs;
    else if (unit == "ms")
        unitMs = 1;
    else if (unit == "s")
        unitMs = 1000;
    else if (unit == "m" || unit == "min")
        unitMs = 60 * 1000;
    else if (unit == "h")
        unitMs = 3600 * 1000;
    else
        return std::nullopt;
    // For example, "1.5m" gives 1.5 × 60000 = 90000 ms; the check is done in double so an
    // oversized value is turned away before it is converted.
    const double ms = value * double(unitMs);
    if (ms > double(maxMs))
        return std::nullopt;
    // The result is rounded to the nearest millisecond, so "0.4ms" becomes 0.
    return qint64(std::llround(ms));
}

}  // namespace cli
