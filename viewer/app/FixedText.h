#pragma once
// Numbers shown in the readings table, as the C library's "%.<n>f" writes
// them in the C locale: a decimal point whatever the desktop's language, and
// rounding from the exact binary value.

#include <QString>

#include <charconv>

namespace viewer {

inline QString fixedText(double value, int decimals)
{
    char text[400];  // the widest double in fixed notation needs 309 digits plus decimals
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return QString();
    return QString::fromLatin1(text, int(r.ptr - text));
}

}  // namespace viewer
