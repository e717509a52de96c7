#include "viewer/review/OxygenPerKilogram.h"

#include "science/OxygenUnits.h"

#include <bit>
#include <cmath>

namespace kel::review {

float OxygenPerKilogram::operator()(float micromolar, float temperatureC)
{
    if (!std::isfinite(micromolar) || !std::isfinite(temperatureC))
        return std::numeric_limits<float>::quiet_NaN();
    const quint32 bits = std::bit_cast<quint32>(temperatureC);
    Kept& k = kept_[(bits * 2654435761u) >> 20];  // 12 bits of a multiplicative hash
    if (!k.used || k.bits != bits) {
        k.terms = science::compensationTerms(double(temperatureC), water_);
        k.bits = bits;
        k.used = true;
    }
    // compensate()'s arithmetic, so a value read here is the library's.
    return float(science::micromolesPerKilogram(double(micromolar) * k.terms.factor, k.terms.density));
}

}  // namespace kel::review
