/*
 * Linear maps between a curve's axis range and the common plot range, and whole-page counts of the
 * history, as pure functions.
 */
#include "viewer/chart/ReadingScale.h"

namespace readingscale {

double toCommonScale(double reading, const Ranges& r)
{
    // Example: axis 0..20 onto plot 0..300, reading 5 gives 5/20*300 = 75; fromCommonScale turns
    // 75 back into 5.
    return (reading - r.axisMin) / (r.axisMax - r.axisMin) * (r.plotMax - r.plotMin) + r.plotMin;
}

double fromCommonScale(double stored, const Ranges& r)
{
    return (stored - r.plotMin) * (r.axisMax - r.axisMin) / (r.plotMax - r.plotMin) + r.axisMin;
}

std::uint32_t storedPages(std::uint32_t sampleCount, std::uint32_t intervalSeconds, std::uint32_t timeSpan)
{
    return timeSpan > 0 ? (sampleCount * intervalSeconds) / timeSpan : 0u;
}

std::uint32_t pagesAfterResize(std::uint32_t elapsedSeconds, std::uint32_t sampleCount,
                               std::uint32_t intervalSeconds, std::uint32_t timeSpan)
{
    const std::uint32_t covered = sampleCount * intervalSeconds;
    // Example: span 60 s, samples covering 200 s: 200 / 61 = 3 pages.
    if (elapsedSeconds < 4u * timeSpan + 1u)
        return covered / (timeSpan + 1u);
    return elapsedSeconds > covered ? covered / (timeSpan + 1u) : 3u;
}

}  // namespace readingscale
