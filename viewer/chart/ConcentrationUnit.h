#pragma once
// The two units the oxygen concentration is drawn in: µM as the sensor
// reports it, and mg/l. The live chart, its settings dialog and the review
// all convert with this one factor.

#include <QLatin1String>
#include <QString>

namespace concentrationunit {

// Micromoles of dissolved oxygen per litre in one milligram per litre.
inline constexpr double kMicromolarPerMgPerL = 31.25;

inline const QLatin1String kMilligramsPerLitre("mg/l");

// What a value in unit `from` is multiplied by to read in unit `to` (1 for
// any pair that is not µM and mg/l).
inline double factor(const QString& from, const QString& to)
{
    const bool wasMg = from == kMilligramsPerLitre, isMg = to == kMilligramsPerLitre;
    if (wasMg == isMg)
        return 1.0;
    return isMg ? 1.0 / kMicromolarPerMgPerL : kMicromolarPerMgPerL;
}

}  // namespace concentrationunit
