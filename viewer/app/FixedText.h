#pragma once
// Numbers shown in the readings table, as the C library's "%.<n>f" writes
// them in the C locale: a decimal point whatever the desktop's language, and
// rounding from the exact binary value. The text is the one the sensor's own
// numbers are written with (kel::fixedText).

#include "control/calibration/NumberText.h"

#include <QString>

namespace viewer {

inline QString fixedText(double value, int decimals)
{
    return QString::fromLatin1(kel::fixedText(value, decimals));
}

}  // namespace viewer
