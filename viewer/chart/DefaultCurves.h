#pragma once
// The chart's three default curves: oxygen concentration, saturation and
// temperature, each mapped onto the common 0..300 plot scale. The live view
// and kelcli plot draw them alike, so a plotted log reads as the window
// showed it. The concentration axis runs to 500 µM, as its range text says:
// water saturated with air holds over 300 µM below about 16 °C, and a 0..300
// axis would flatten it against the top.

#include "viewer/chart/GraphTypes.h"

namespace defaultcurves {

struct Curve {
    GraphColour colour;
    const char* name;
    const char* rangeText;
    const char* unit;
    double axisMin, axisMax;
};

inline constexpr double kPlotMin = 0.0;
inline constexpr double kPlotMax = 300.0;

inline constexpr Curve kCurves[3] = {
    {0x0000FF, "Oxygen Concentration", "0 - 500 µM", "µM", 0, 500},
    {0x00FF00, "Oxygen Saturation", "0 - 120 %", "%", 0, 300},
    {0xFF0000, "Temperature", "0 - 30°C", "°C", 0, 30},
};

}  // namespace defaultcurves
