/*
 * Writes and reads the numbers on the wire with std::to_chars and std::from_chars, which never
 * look at the C locale, so the decimal point holds under any LC_NUMERIC. Both readers trim blanks
 * and drop a leading '+' through numberStart first. parseWhole then needs the entire text to be
 * the number, while leading takes whatever number the text starts with.
 */
#include "simulator/SimNumbers.h"

#include <charconv>
#include <cmath>

namespace simnum {

namespace {

// Blanks skipped and a leading '+' dropped (from_chars takes no '+').
QByteArrayView numberStart(QByteArrayView text)
{
    QByteArrayView t = text.trimmed();
    if (t.startsWith('+'))
        t = t.sliced(1);
    return t;
}

}  // namespace

QByteArray fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // When the fixed form of a huge value with many decimals does not fit in 400 chars, to_chars
    // sets ec and "0" is returned.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? QByteArray(text, end - text) : QByteArray("0");
}

std::optional<double> parseWhole(QByteArrayView text)
{
    const QByteArrayView t = numberStart(text);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // ptr must reach the end, so "12abc" is refused; from_chars reads "inf" and "nan", and
    // isfinite refuses them.
    if (t.isEmpty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double leading(QByteArrayView text)
{
    const QByteArrayView t = numberStart(text);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // A failed parse gives 0, as atof does; "12abc" gives 12.
    return ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

}  // namespace simnum
