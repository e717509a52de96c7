/*
 * A step under kMaxStep keeps the quiet window; a step of kMaxStep or more restarts it at now.
 */
#include "control/calibration/dialogs/StabilisationCheck.h"

#include <cmath>

bool StabilisationCheck::update(float previous, float latest, qint64 now)
{
    if (std::fabs(double(latest) - double(previous)) < kMaxStep)
        return now - windowStart_ > kQuietSeconds;
    windowStart_ = now;
    return false;
}
