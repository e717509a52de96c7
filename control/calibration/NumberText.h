#pragma once
// Numbers as the sensor reads and writes them: always a decimal point, never
// the user's locale. The program runs with the user's LC_NUMERIC (the GUI
// toolkit sets it), so the C library's printf/strtod would write and read
// "35,500000" on a German desktop; these never do.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kel {

// The C library's fixed form ("%.*f") with a decimal point: 1013 with 6
// decimals gives "1013.000000". Infinities and NaN give "inf", "-inf", "nan".
QByteArray fixedText(double value, int decimals);

// A field that holds one number and nothing else (blanks around it allowed),
// with a decimal point or, as a person on a comma locale types it, a decimal
// comma. Empty when the text is not such a number or not finite.
std::optional<double> parseNumberField(QByteArrayView text);

}  // namespace kel
