#pragma once
// The density of sea water from practical salinity, the in-situ temperature
// an optode measures and sea pressure: the UNESCO 1983 international equation
// of state (EOS-80; Millero & Poisson 1981 at the surface, the secant bulk
// modulus of Millero et al. 1980 under pressure). It takes the in-situ
// temperature as it stands, which is what the sensor gives; TEOS-10's
// polynomial wants Conservative Temperature, which needs the whole Gibbs
// function to get from it. Over 0-40 °C, 0-42 and 0-6000 dbar it stays within
// 4e-5 relative of TEOS-10 (the tests hold it to that against gsw).
//
// Valid for 0-42 practical salinity, -2-40 °C, 0-10000 dbar; outside that the
// polynomial is extrapolated.

namespace kel::science {

// kg/m³. `temperatureC` on ITS-90 (converted to the IPTS-68 the equation was
// fitted on), `pressureDbar` sea pressure (0 at the surface).
double seawaterDensity(double salinity, double temperatureC, double pressureDbar);

}  // namespace kel::science
