#pragma once
// How the review draws one quantity: the live chart's colour, unit and axis
// range for it, so a recording looks as it did while it was recorded.

#include "viewer/chart/GraphTypes.h"

#include <QString>

namespace kel::review {

struct ReviewCurve {
    int quantity = 0;  // 0 concentration, 1 saturation, 2 temperature (the reading's order)
    QString name;
    GraphColour colour = 0;
    QString unit;
    double axisMin = 0.0;  // the value drawn at the bottom of the plot
    double axisMax = 1.0;  // and at the top
    double factor = 1.0;   // from the reading's own unit to `unit` (µM to mg/l: 1 / 31.25)
    bool shown = true;

    double inUnit(float reading) const { return double(reading) * factor; }
};

}  // namespace kel::review
