#pragma once
// Oxygen solubility in water in equilibrium with moist air at 1013 hPa, from
// the Garcia & Gordon (1992) fit to the Benson & Krause data. The simulated
// sensor reports a concentration that agrees with its saturation and
// temperature through this function, as a real optode's would.

// Saturation concentration in µmol/l at `temperatureC` (°C) and `salinity` (ppt).
double oxygenSolubilityMicromolar(double temperatureC, double salinity);
