#pragma once
// The oxygen of a recording's readings compensated for the water they were
// taken in, per kilogram (the science library's compensate()), worked out
// reading by reading as the log is read: the least and greatest µmol/kg of a
// stretch of readings cannot be had from the least and greatest µM and °C,
// the compensation being nonlinear in the temperature, so the summaries hold
// it as one more curve of their own.
//
// What depends on the temperature alone (the factor and the density, a few
// logarithms and exponentials) is kept for the last 4096 temperatures seen:
// a sensor gives its temperature at a fixed resolution and the water's
// temperature moves slowly, so nearly every reading costs a multiplication
// and a division.

#include "science/OxygenCompensation.h"

#include <QtGlobal>

#include <array>
#include <limits>

namespace kel::review {

class OxygenPerKilogram {
public:
    explicit OxygenPerKilogram(const science::WaterConditions& water) : water_(water) {}
    const science::WaterConditions& water() const { return water_; }

    // µmol/kg of a reading of `micromolar` µM at `temperatureC`; NaN where
    // compensate() gives no value.
    float operator()(float micromolar, float temperatureC);

private:
    struct Kept {
        quint32 bits = 0;
        bool used = false;
        science::CompensationTerms terms;
    };
    science::WaterConditions water_;
    std::array<Kept, 4096> kept_{};
};

}  // namespace kel::review
