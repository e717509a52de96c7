#pragma once
// What an optode's reading means in the sea. The sensor reports oxygen in µM
// for the salinity set in it (0 unless changed) at the surface. These are the
// corrections the ocean community recommends for optodes (Bittig et al. 2018,
// Front. Mar. Sci. 4:429):
//
//  - salinity: Benson & Krause's solubilities as refitted by Garcia & Gordon
//    (1992, volumetric fit), with the water vapour pressure of Weiss & Price
//    (1980); the sensor measures the partial pressure of oxygen, so the
//    concentration scales with the solubility at the water's salinity;
//  - pressure: the foil's response falls under pressure, by about 4 % per
//    1000 dbar;
//  - per kilogram through the density of sea water (SeawaterDensity.h).
//
// T is the sensor's temperature in °C, salinities are practical salinity,
// pressure is sea pressure in dbar (0 at the surface).

namespace kel::science {

// The water a reading was taken in, and the salinity the sensor assumed.
struct WaterConditions {
    double salinity = 0.0;        // of the water
    double sensorSalinity = 0.0;  // set in the sensor when it measured
    double pressureDbar = 0.0;
};

// Water vapour pressure over sea water, hPa (Weiss & Price 1980).
double waterVapourPressure(double temperatureC, double salinity);

// O2(S) / O2(S0) at the sensor's temperature.
double salinityFactor(double temperatureC, double salinity, double sensorSalinity);

// O2(p) / O2(0) for the foil at the sensor's temperature.
double pressureFactor(double temperatureC, double pressureDbar);

// One reading in every unit; NaN where the reading or temperature was not
// a number, or the temperature lies outside -20 to 60 °C.
struct CompensatedOxygen {
    double micromolar = 0.0;  // µmol/L, salinity and pressure compensated
    double perKilogram = 0.0; // µmol/kg
    double mgPerLitre = 0.0;
    double mlPerLitre = 0.0;
};
CompensatedOxygen compensate(double micromolar, double temperatureC, const WaterConditions& water);

// What compensate() multiplies the concentration by and divides it by at one
// temperature: the salinity and pressure factor and the water's density
// (kg/m³); NaN for both outside -20 to 60 °C. Kept per temperature by a
// reader of many readings; micromolesPerKilogram(micromolar * factor,
// density) is compensate()'s µmol/kg to the last bit.
struct CompensationTerms {
    double factor = 0.0;
    double density = 0.0;
};
CompensationTerms compensationTerms(double temperatureC, const WaterConditions& water);

// The same for many readings in one water, as an export does: what depends
// on the water alone is worked out once, and the factor of the last
// temperature is kept (a sensor's temperature repeats from reading to reading
// at its resolution), so most readings cost a multiplication.
class OxygenCompensator {
public:
    explicit OxygenCompensator(const WaterConditions& water);
    CompensatedOxygen operator()(double micromolar, double temperatureC);

private:
    WaterConditions water_;
    double salt_ = 0, saltSensor_ = 0;  // exp(D3 S), exp(D3 S0): the salt's share of the vapour pressure
    double lastTemperature_;            // NaN: nothing kept yet
    double factor_ = 0, density_ = 0;   // at lastTemperature_
};

}  // namespace kel::science
