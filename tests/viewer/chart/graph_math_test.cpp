// The chart's drawing arithmetic without a window: layout, font sizes, text
// placement, label texts, cursor columns and the slider strip.
#include "viewer/chart/GraphMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace graphmath;

TEST(GraphLayout, MarginsPlotAndBaseSize)
{
    struct Case {
        GraphRect rect;
        GraphRect plot;
        int left, top, bottom, base, labelFont, titleFont;
    } cases[] = {
        {{0, 0, 800, 600}, {100, 60, 700, 500}, 100, 60, 100, 440, 17, 22},
        {{0, 0, 200, 150}, {25, 15, 175, 125}, 25, 15, 25, 110, 10, 10},
        // Offset rectangles keep their origin; odd sizes truncate.
        {{10, 20, 1210, 620}, {160, 80, 1060, 520}, 150, 60, 100, 440, 17, 22},
        {{0, 0, 7, 5}, {0, 0, 7, 5}, 0, 0, 0, 5, 10, 10},
    };
    for (const Case& c : cases) {
        const Layout l = computeLayout(c.rect);
        SCOPED_TRACE(c.rect.right);
        EXPECT_EQ(l.plot, c.plot);
        EXPECT_EQ(l.leftMargin, c.left);
        EXPECT_EQ(l.rightUnit, c.left);
        EXPECT_EQ(l.topMargin, c.top);
        EXPECT_EQ(l.bottomMargin, c.bottom);
        EXPECT_EQ(l.baseSize, c.base);
        EXPECT_EQ(fontPixelSize(l.baseSize, 25), c.labelFont);
        EXPECT_EQ(fontPixelSize(l.baseSize, 20), c.titleFont);
    }
    EXPECT_EQ(computeLayout({0, 0, 800, 600}).plot.width(), 600);
    EXPECT_EQ(computeLayout({0, 0, 800, 600}).plot.height(), 440);
}

TEST(GraphLabels, FormatLabel)
{
    struct Case {
        int precision;
        float value;
        const char* text;
    } cases[] = {
        {1, 300.0f, "300"},
        {1, 0.0f, "0"},
        {2, 0.5f, "0.5"},
        {0, 2.6f, "3"},
        {1, 30.0f, "30"},
        {1, 7.5f, "7.5"},
        {1, 270.0f, "270"},
        {1, -30.0f, "-30"},
        {2, -0.25f, "-0.25"},
        {3, 1.25f, "1.25"},
        {9, 0.123456f, "0.12346"},   // at most five decimals
        {1, 0.02f, "0."},            // the "." left by removing zeros stays
        {1, 1e-12f, "0"},
        {2, 1.999f, "2"},            // rounded by "%.2f" first
        {1, 123456789.0f, "123456792"},
    };
    for (const Case& c : cases) {
        const QString text = formatLabel(c.precision, c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.precision << " " << c.value;
    }
}

TEST(GraphLabels, ClockWithoutLeadingZeros)
{
    EXPECT_EQ(formatClock(0), "0:0:0");
    EXPECT_EQ(formatClock(80), "0:1:20");
    EXPECT_EQ(formatClock(3725), "1:2:5");
    EXPECT_EQ(formatClock(86400), "24:0:0");
}

TEST(GraphText, OriginForEachAlignment)
{
    // A text of 40 x 20 anchored at (100, 50).
    struct Case {
        int h, v;
        double angle;
        QPoint origin;
    } cases[] = {
        {0, 0, 0, {100, 50}},  {1, 0, 0, {80, 50}}, {2, 0, 0, {60, 50}}, {0, 1, 0, {100, 40}},
        {1, 1, 0, {80, 40}},   {2, 2, 0, {60, 30}}, {0, 2, 0, {100, 30}},
        // Upside down: centring moves the origin right by half the width.
        {1, 0, 180, {120, 50}},
        {0, 0, 90, {100, 50}},  // both alignments 0: straight to the anchor
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOrigin(100, 50, c.angle, 40, 20, c.h, c.v), c.origin) << c.h << c.v << c.angle;
}

TEST(GraphCursor, ColumnsLiveAndFilling)
{
    struct Case {
        std::uint32_t count, points, cursor;
        std::optional<int> x;
    } cases[] = {
        {241, 61, 60, 699},     // right edge moved inside
        {241, 61, 0, 101},      // left edge moved inside
        {241, 61, 30, 400},
        {61, 61, 60, 699},      // just full
        {10, 61, 10, 190},      // filling: stands on the tenth sample
        {1, 61, 1, 101},        // first sample on the left edge
        {0, 61, 0, std::nullopt},
        {5, 61, 0, std::nullopt},
        {1, 1, 0, 101},         // one-point window: no division by zero
        {0, 1, 5, 101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorX(100, 700, c.count, c.points, c.cursor), c.x) << c.count << " " << c.cursor;
    // Wide plots and long windows do not overflow the product.
    EXPECT_EQ(cursorX(0, 100000, 345605, 86401, 86400), 99999);
}

TEST(GraphSlider, StripAboveThePlotAndRepaintRegion)
{
    EXPECT_EQ(sliderRect({100, 60, 700, 500}, 17), (GraphRect{93, 43, 707, 59}));
    EXPECT_EQ(plotInvalidRect({100, 60, 700, 500}, {0, 0, 800, 600}), (GraphRect{100, 59, 700, 599}));
}

TEST(GraphScales, LabelColumnsKeepThirtyPixelsWhereTheyFitAndWidenWhereNot)
{
    struct Case {
        std::vector<int> widest;
        std::vector<int> lefts;
        int extent;
    } cases[] = {
        {{20, 20, 14}, {716, 746, 776}, 90},   // "300" in a small font: the 30-pixel step
        {{25, 25, 14}, {716, 746, 776}, 90},   // 25 and a space of 5 still fit in 30
        {{32, 32, 22}, {716, 753, 790}, 112},  // wider: label and space apart
        {{18, 48, 18}, {716, 746, 799}, 117},  // only the wide column widens its step
        {{}, {}, 16},
    };
    for (const Case& c : cases) {
        std::vector<int> lefts(c.widest.size());
        EXPECT_EQ(scaleColumns(700, 100, c.widest.data(), int(c.widest.size()), 5, lefts.data()), c.extent);
        EXPECT_EQ(lefts, c.lefts);
        // The same with the widths given in the array that gets the edges.
        std::vector<int> inPlace = c.widest;
        scaleColumns(700, 100, inPlace.data(), int(inPlace.size()), 5, inPlace.data());
        EXPECT_EQ(inPlace, c.lefts);
    }
}

TEST(GraphTrunc, NoUndefinedConversions)
{
    EXPECT_EQ(truncToInt(2.9), 2);
    EXPECT_EQ(truncToInt(-2.9), -2);
    EXPECT_EQ(truncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(truncToInt(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(truncToInt(-std::numeric_limits<double>::infinity()), std::numeric_limits<int>::min());
    EXPECT_EQ(truncToU32(241.9), 241u);
    EXPECT_EQ(truncToU32(-1000.0), 4294966296u);  // wraps as unsigned arithmetic does
    EXPECT_EQ(truncToU32(std::numeric_limits<double>::infinity()), truncToU32(9.0e18));
}
