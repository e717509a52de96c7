#pragma once
// When the readings in a calibration solution count as settled: no two
// consecutive temperatures may differ by 0.1 °C or more for more than 120
// seconds. A larger step restarts the quiet window. The difference is that of
// the two single-precision values as the sensor reported them, taken in
// double precision, so a decimal step of exactly 0.1 may fall either side.

#include <QtGlobal>

class StabilisationCheck {
public:
    static constexpr double kMaxStep = 0.1;       // °C between consecutive lines
    static constexpr qint64 kQuietSeconds = 120;  // stable from 121 s on

    // Starts the quiet window at `now` (whole seconds).
    void restart(qint64 now) { windowStart_ = now; }
    // One measurement line: `previous` is the temperature shown before it,
    // `latest` the one it brought. True when the readings count as stable.
    bool update(float previous, float latest, qint64 now);
    qint64 windowStart() const { return windowStart_; }

private:
    qint64 windowStart_ = 0;
};
