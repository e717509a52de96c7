#pragma once
// One reading of a recording as the review works with it: the instant and the
// three values; a value the sensor did not give (sent as "nan", an empty CSV
// field) is NaN.

#include <QtGlobal>

namespace kel::review {

inline constexpr int kCurves = 3;  // oxygen concentration (µM), saturation (%), temperature (°C)

struct Sample {
    qint64 ms = 0;  // since the epoch
    float value[kCurves] = {};
};

}  // namespace kel::review
