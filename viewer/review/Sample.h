#pragma once
// One reading of a recording as the review works with it: the instant and its
// values; a value the sensor did not give (sent as "nan", an empty CSV field)
// is NaN. The fourth value is not in the line: it is the oxygen compensated
// for the water (µmol/kg), filled in by the index while the water is set and
// NaN while it is not, so it draws and counts nothing then.

#include <QtGlobal>

namespace kel::review {

// Oxygen concentration (µM), saturation (%), temperature (°C), compensated oxygen (µmol/kg).
enum Quantity { kConcentration = 0, kSaturation = 1, kTemperature = 2, kCompensated = 3 };
inline constexpr int kCurves = 4;
inline constexpr int kLineValues = 3;  // the values a line carries

struct Sample {
    qint64 ms = 0;  // since the epoch
    float value[kCurves] = {};
};

}  // namespace kel::review
