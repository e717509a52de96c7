#include "science/OxygenCompensation.h"

#include "science/OxygenUnits.h"
#include "science/SeawaterDensity.h"

#include <cmath>
#include <limits>

namespace kel::science {
namespace {

constexpr double kAtmosphereHpa = 1013.25;
constexpr double kMinTemperature = -20.0, kMaxTemperature = 60.0;

// Garcia & Gordon (1992), Benson & Krause data, volumetric fit: the salinity
// terms of ln C.
constexpr double kB0 = -6.24523e-3, kB1 = -7.37614e-3, kB2 = -1.03410e-2, kB3 = -8.17083e-3;
constexpr double kC0 = -4.88682e-7;

// Weiss & Price (1980), ln(pH2O / atm).
constexpr double kD0 = 24.4543, kD1 = -67.4509, kD2 = -4.8489, kD3 = -5.44e-4;

}  // namespace

double waterVapourPressure(double temperatureC, double salinity)
{
    const double kelvin100 = (temperatureC + 273.15) / 100.0;
    return kAtmosphereHpa * std::exp(kD0 + kD1 / kelvin100 + kD2 * std::log(kelvin100) + kD3 * salinity);
}

double salinityFactor(double temperatureC, double salinity, double sensorSalinity)
{
    // The scaled temperature of Garcia & Gordon; NaN beyond 298.15 °C.
    const double ts = std::log((298.15 - temperatureC) / (273.15 + temperatureC));
    const double a = (kAtmosphereHpa - waterVapourPressure(temperatureC, sensorSalinity))
        / (kAtmosphereHpa - waterVapourPressure(temperatureC, salinity));
    const double b = kB0 + ts * (kB1 + ts * (kB2 + ts * kB3));
    return a * std::exp((salinity - sensorSalinity) * b + kC0 * (salinity * salinity - sensorSalinity * sensorSalinity));
}

double pressureFactor(double temperatureC, double pressureDbar)
{
    return 1.0 + (0.00022 * temperatureC + 0.0419) * pressureDbar / 1000.0;
}

CompensatedOxygen compensate(double micromolar, double temperatureC, const WaterConditions& water)
{
    CompensatedOxygen out;
    // The fits hold for -2 to 40 °C; a little beyond is extrapolated, but a
    // temperature far outside any water (a broken thermistor) gives no value
    // rather than a number that looks like one.
    if (!std::isfinite(micromolar) || !(temperatureC >= kMinTemperature && temperatureC <= kMaxTemperature)) {
        out.micromolar = out.perKilogram = out.mgPerLitre = out.mlPerLitre = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    out.micromolar = micromolar * salinityFactor(temperatureC, water.salinity, water.sensorSalinity)
        * pressureFactor(temperatureC, water.pressureDbar);
    out.perKilogram = micromolesPerKilogram(out.micromolar,
                                            seawaterDensity(water.salinity, temperatureC, water.pressureDbar));
    out.mgPerLitre = milligramsPerLitre(out.micromolar);
    out.mlPerLitre = millilitresPerLitre(out.micromolar);
    return out;
}

}  // namespace kel::science
