// Readings onto the chart's common scale and back, and the history pages the
// stored samples make, without a window.
#include "viewer/chart/ReadingScale.h"

#include <gtest/gtest.h>

using namespace readingscale;

TEST(ReadingScale, MapsOntoTheCommonScaleAndBack)
{
    struct Case {
        double reading;
        Ranges ranges;
        double stored;
    } cases[] = {
        // The viewer's three default curves on 0..300.
        {312.5, {0, 500, 0, 300}, 187.5},
        {80.0, {0, 300, 0, 300}, 80.0},
        {15.0, {0, 30, 0, 300}, 150.0},
        // Ranges that do not start at zero, and an axis that runs downwards.
        {15.0, {10, 20, 100, 200}, 150.0},
        {5.0, {10, 20, 100, 200}, 50.0},
        {0.0, {30, 0, 0, 300}, 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_DOUBLE_EQ(toCommonScale(c.reading, c.ranges), c.stored);
        EXPECT_DOUBLE_EQ(fromCommonScale(c.stored, c.ranges), c.reading);
    }
}

TEST(ReadingScale, HistoryPagesFromTheStoredSamples)
{
    EXPECT_EQ(storedPages(0, 2, 120), 0u);
    EXPECT_EQ(storedPages(59, 2, 120), 0u);
    EXPECT_EQ(storedPages(60, 2, 120), 1u);
    EXPECT_EQ(storedPages(240, 2, 120), 4u);
    EXPECT_EQ(storedPages(100, 2, 0), 0u) << "an empty time span has no pages";

    struct Case {
        std::uint32_t elapsed, count, interval, span, pages;
    } cases[] = {
        {0, 0, 2, 60, 0},
        {100, 50, 2, 60, 1},     // within four windows: covered / (span + 1)
        {300, 150, 2, 60, 3},    // past four windows, every second stored
        {1000, 240, 2, 120, 3},  // past four windows, older ones overwritten
        {1000, 100, 2, 120, 1},  // a short ring after the window grew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(pagesAfterResize(c.elapsed, c.count, c.interval, c.span), c.pages);
    }
}
