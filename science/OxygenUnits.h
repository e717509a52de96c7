#pragma once
// Conversions of a molar oxygen concentration (µM = µmol/L) into the other
// units oceanographers use. Volumes are the real volume of the water sample.

namespace kel::science {

inline constexpr double kOxygenMolarMass = 31.9988;       // g/mol of O2
inline constexpr double kOxygenMolarVolume = 44.6596;     // µmol of O2 per mL (ideal gas at STP, as the optode literature takes it)

constexpr double milligramsPerLitre(double micromolar) { return micromolar * kOxygenMolarMass / 1000.0; }
constexpr double millilitresPerLitre(double micromolar) { return micromolar / kOxygenMolarVolume; }

// µmol/kg from µmol/L and the water's density in kg/m³.
constexpr double micromolesPerKilogram(double micromolar, double densityKgM3)
{
    return micromolar * 1000.0 / densityKgM3;
}

}  // namespace kel::science
