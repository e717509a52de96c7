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

// ln(pH2O / atm) at zero salinity.
double freshVapourExponent(double temperatureC)
{
    const double kelvin100 = (temperatureC + 273.15) / 100.0;
    return kD0 + kD1 / kelvin100 + kD2 * std::log(kelvin100);
}

// exp of the salinity terms of ln C at the scaled temperature of Garcia &
// Gordon (NaN from 298.15 °C on), for salinities S and S0.
double solubilityRatio(double temperatureC, double salinity, double sensorSalinity)
{
    const double ts = std::log((298.15 - temperatureC) / (273.15 + temperatureC));
    const double b = kB0 + ts * (kB1 + ts * (kB2 + ts * kB3));
    return std::exp((salinity - sensorSalinity) * b + kC0 * (salinity * salinity - sensorSalinity * sensorSalinity));
}

bool usableTemperature(double t) { return t >= kMinTemperature && t <= kMaxTemperature; }

CompensatedOxygen none()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
}

CompensatedOxygen inUnits(double micromolar, double density)
{
    return {micromolar, micromolesPerKilogram(micromolar, density), milligramsPerLitre(micromolar),
            millilitresPerLitre(micromolar)};
}

}  // namespace

double waterVapourPressure(double temperatureC, double salinity)
{
    return kAtmosphereHpa * std::exp(freshVapourExponent(temperatureC) + kD3 * salinity);
}

double salinityFactor(double temperatureC, double salinity, double sensorSalinity)
{
    const double a = (kAtmosphereHpa - waterVapourPressure(temperatureC, sensorSalinity))
        / (kAtmosphereHpa - waterVapourPressure(temperatureC, salinity));
    return a * solubilityRatio(temperatureC, salinity, sensorSalinity);
}

double pressureFactor(double temperatureC, double pressureDbar)
{
    return 1.0 + (0.00022 * temperatureC + 0.0419) * pressureDbar / 1000.0;
}

CompensationTerms compensationTerms(double temperatureC, const WaterConditions& water)
{
    // The fits hold for -2 to 40 °C; a little beyond is extrapolated, but a
    // temperature far outside any water (a broken thermistor) gives no value
    // rather than a number that looks like one.
    if (!usableTemperature(temperatureC)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return {salinityFactor(temperatureC, water.salinity, water.sensorSalinity)
                * pressureFactor(temperatureC, water.pressureDbar),
            seawaterDensity(water.salinity, temperatureC, water.pressureDbar)};
}

CompensatedOxygen compensate(double micromolar, double temperatureC, const WaterConditions& water)
{
    if (!std::isfinite(micromolar) || !usableTemperature(temperatureC))
        return none();
    const CompensationTerms terms = compensationTerms(temperatureC, water);
    return inUnits(micromolar * terms.factor, terms.density);
}

OxygenCompensator::OxygenCompensator(const WaterConditions& water)
    : water_(water), salt_(std::exp(kD3 * water.salinity)), saltSensor_(std::exp(kD3 * water.sensorSalinity)),
      lastTemperature_(std::numeric_limits<double>::quiet_NaN())
{
}

CompensatedOxygen OxygenCompensator::operator()(double micromolar, double temperatureC)
{
    if (!std::isfinite(micromolar) || !usableTemperature(temperatureC))
        return none();
    if (temperatureC != lastTemperature_) {
        // compensate()'s arithmetic with the fresh-water vapour pressure shared.
        const double fresh = kAtmosphereHpa * std::exp(freshVapourExponent(temperatureC));
        const double a = (kAtmosphereHpa - fresh * saltSensor_) / (kAtmosphereHpa - fresh * salt_);
        factor_ = a * solubilityRatio(temperatureC, water_.salinity, water_.sensorSalinity)
            * pressureFactor(temperatureC, water_.pressureDbar);
        density_ = seawaterDensity(water_.salinity, temperatureC, water_.pressureDbar);
        lastTemperature_ = temperatureC;
    }
    return inUnits(micromolar * factor_, density_);
}

}  // namespace kel::science
