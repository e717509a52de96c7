#pragma once
// Numbers on the simulated sensor's wire: always a decimal point. The
// simulator also runs inside Qt programs, which switch LC_NUMERIC to the
// user's locale, so the C library's printf/strtod/atof are not used here.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace simnum {

// Fixed form with `decimals` digits after the point, like "%.*f".
QByteArray fixed(double value, int decimals);
// The whole text (blanks around it allowed) as one finite number.
std::optional<double> parseWhole(QByteArrayView text);
// As atof: the number at the start of the text (after blanks), 0 if none.
double leading(QByteArrayView text);

}  // namespace simnum
