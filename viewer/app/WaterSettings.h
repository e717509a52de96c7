#pragma once
// The water the readings table compensates the oxygen for (View Setting >
// Water...): the water's salinity, the salinity set in the sensor and the
// sea pressure, kept in the viewer's settings under "Water/". While it is
// unset the table shows the sensor's values only.

#include "science/OxygenCompensation.h"

#include <QString>

#include <optional>

namespace viewer {

std::optional<kel::science::WaterConditions> loadWater();
void saveWater(const std::optional<kel::science::WaterConditions>& water);

// The text beside the sensor's oxygen in the readings table: the reading
// compensated for `water`, per kilogram ("  (240.2 µmol/kg)"); empty when it
// has no value (a temperature outside the formulas' range).
QString compensatedText(double micromolar, double temperatureC, const kel::science::WaterConditions& water);

}  // namespace viewer
