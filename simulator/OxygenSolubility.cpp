#include "simulator/OxygenSolubility.h"

#include <cmath>

double oxygenSolubilityMicromolar(double temperatureC, double salinity)
{
    // Coefficients of the "combined fit" in ml/l (Benson & Krause data).
    constexpr double A0 = 2.00907, A1 = 3.22014, A2 = 4.05010, A3 = 4.94457,
                     A4 = -0.256847, A5 = 3.88767;
    constexpr double B0 = -6.24523e-3, B1 = -7.37614e-3, B2 = -1.03410e-2, B3 = -8.17083e-3;
    constexpr double C0 = -4.88682e-7;
    constexpr double microMolPerMl = 44.6596; // ideal-gas molar volume of O2

    const double ts = std::log((298.15 - temperatureC) / (273.15 + temperatureC));
    const double lnC = A0 + ts * (A1 + ts * (A2 + ts * (A3 + ts * (A4 + ts * A5))))
        + salinity * (B0 + ts * (B1 + ts * (B2 + ts * B3))) + C0 * salinity * salinity;
    return std::exp(lnC) * microMolPerMl;
}
