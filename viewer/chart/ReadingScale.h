#pragma once
// Where a reading sits on the chart and how far back the history reaches, as
// pure functions. Every curve is stored on the chart's common scale (the
// plot range, 0..300 in the viewer): a reading is mapped from its curve's
// axis range onto it before it is stored, and mapped back with the ranges in
// force when a value is shown. The history is counted in pages: windows of
// the chart's time span, at most three behind the live one.

#include <cstdint>

namespace readingscale {

// The axis range a reading is read on and the common range it is stored on.
struct Ranges {
    double axisMin, axisMax;
    double plotMin, plotMax;
};

// A reading on its axis as a value on the common scale.
double toCommonScale(double reading, const Ranges& r);
// A stored value on the common scale as a reading on the axis.
double fromCommonScale(double stored, const Ranges& r);

// Whole pages the stored samples cover: count * interval / timeSpan (0 for
// an empty time span).
std::uint32_t storedPages(std::uint32_t sampleCount, std::uint32_t intervalSeconds, std::uint32_t timeSpan);

// Pages offered after the window length changed to `timeSpan` seconds with
// `elapsedSeconds` on the acquisition clock: the whole windows (of one second
// more than the span) the stored samples cover, or all three once the clock
// has run past four windows while the stored samples still span every second
// of it.
std::uint32_t pagesAfterResize(std::uint32_t elapsedSeconds, std::uint32_t sampleCount,
                               std::uint32_t intervalSeconds, std::uint32_t timeSpan);

}  // namespace readingscale
