#pragma once
// The water the simulated sensor sits in. The lab tank (the default) drifts
// slowly around 96 % saturation; the two calibration solutions hold 100 %
// (air-saturated) and 0 % (zero-oxygen); a sample holds a fixed saturation.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

struct SensorSolution {
    enum class Kind { Tank, AirSaturated, ZeroOxygen, Sample };
    Kind kind = Kind::Tank;
    double saturation = 0.0;  // % (Sample only)

    // "tank", "air", "zero", or a saturation in % from 0 to 500 (a decimal
    // point, whatever the locale). Empty for anything else.
    static std::optional<SensorSolution> parse(QByteArrayView text);
    QByteArray name() const;
};
