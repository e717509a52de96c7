/*
 * Formats and reads numbers with std::to_chars and std::from_chars, which ignore the locale, so
 * sensor text always uses a decimal point.
 */
#include "control/calibration/NumberText.h"

#include <charconv>
#include <cmath>

namespace kel {

QByteArray fixedText(double value, int decimals)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The largest double in fixed form has 309 digits before the point.
    char text[400];
    // When the text does not fit, such as a huge value with many decimals, this fails and an empty
    // text is returned.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return QByteArray();
    return QByteArray(text, end - text);
}

std::optional<double> parseNumberField(QByteArrayView text)
{
    QByteArray t = text.trimmed().toByteArray();
    // from_chars takes no leading '+', so one is dropped here.
    if (t.startsWith('+'))
        t.remove(0, 1);
    // "35,5" becomes "35.5"; "1,234.5" and "1,2,3" keep their commas and fail below.
    if (t.count(',') == 1 && !t.contains('.'))
        t.replace(',', '.');
    if (t.isEmpty())
        return std::nullopt;
    double value = 0.0;
    const char* end = t.constData() + t.size();
    const auto [ptr, ec] = std::from_chars(t.constData(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace kel
