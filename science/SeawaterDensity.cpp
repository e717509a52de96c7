#include "science/SeawaterDensity.h"

#include <cmath>

namespace kel::science {
namespace {

// a0 + a1 x + a2 x² + ... by Horner's rule.
template <int N>
double poly(double x, const double (&a)[N])
{
    double sum = a[N - 1];
    for (int i = N - 2; i >= 0; --i)
        sum = sum * x + a[i];
    return sum;
}

}  // namespace

double seawaterDensity(double s, double temperatureC, double pressureDbar)
{
    const double t = temperatureC * 1.00024;  // ITS-90 to IPTS-68
    const double p = pressureDbar / 10.0;     // the equation counts bars
    const double s15 = s * std::sqrt(std::fmax(s, 0.0));

    // One atmosphere: pure water (Bigg 1967), then the salt.
    static constexpr double kPure[] = {999.842594, 6.793952e-2, -9.095290e-3, 1.001685e-4, -1.120083e-6, 6.536332e-9};
    static constexpr double kS[] = {8.24493e-1, -4.0899e-3, 7.6438e-5, -8.2467e-7, 5.3875e-9};
    static constexpr double kS15[] = {-5.72466e-3, 1.0227e-4, -1.6546e-6};
    const double rho0 = poly(t, kPure) + s * poly(t, kS) + s15 * poly(t, kS15) + 4.8314e-4 * s * s;
    if (p == 0.0)
        return rho0;

    // Secant bulk modulus K(S, t, p) = K0 + A p + B p².
    static constexpr double kKw[] = {19652.21, 148.4206, -2.327105, 1.360477e-2, -5.155288e-5};
    static constexpr double kKs[] = {54.6746, -0.603459, 1.09987e-2, -6.1670e-5};
    static constexpr double kKs15[] = {7.944e-2, 1.6483e-2, -5.3009e-4};
    static constexpr double kAw[] = {3.239908, 1.43713e-3, 1.16092e-4, -5.77905e-7};
    static constexpr double kAs[] = {2.2838e-3, -1.0981e-5, -1.6078e-6};
    static constexpr double kBw[] = {8.50935e-5, -6.12293e-6, 5.2787e-8};
    static constexpr double kBs[] = {-9.9348e-7, 2.0816e-8, 9.1697e-10};
    const double k0 = poly(t, kKw) + s * poly(t, kKs) + s15 * poly(t, kKs15);
    const double a = poly(t, kAw) + s * poly(t, kAs) + 1.91075e-4 * s15;
    const double b = poly(t, kBw) + s * poly(t, kBs);
    const double k = k0 + (a + b * p) * p;
    return rho0 / (1.0 - p / k);
}

}  // namespace kel::science
