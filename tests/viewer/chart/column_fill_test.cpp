// The reduced curve drawing against drawing every sample, pixel for pixel, on
// many randomly made windows: a column's rows are partly filled as a
// rectangle and partly stroked, and the two must add up to exactly the
// pixels of the full polyline. The data is chosen where that is hardest:
// rows that differ by one pixel, runs on the top or bottom row, values
// clamped to the plot's edges, gaps, few and many samples per column.
#include "ChartFixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using charttest::feed;
using charttest::paint;
using charttest::prepare;

namespace {

class Random {
public:
    explicit Random(std::uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    double unit() { return double(next() >> 11) / double(1ull << 53); }

private:
    std::uint64_t x_;
};

enum Kind { kRowNoise, kWideNoise, kSteps, kEdges, kGaps, kMixed, kKinds };

// One value for curve j at reading k; `row` is the value of one pixel row.
double makeValue(Kind kind, Random& r, int k, int j, double row)
{
    const double centre = 60 + 80 * j + 40 * std::sin(k / 700.0);
    switch (kind) {
    case kRowNoise: return centre + row * (r.below(3) - 1) + row * 0.5;
    case kWideNoise: return centre + (r.unit() - 0.5) * row * (2 + r.below(40));
    case kSteps: return (k / (3 + j * 5) % 3) * row * (1 + r.below(2)) + centre;
    case kEdges: return r.below(3) == 0 ? centre : r.below(2) ? 1e6 : -1e6;
    case kGaps: return r.below(3) == 0 ? centre + row * r.below(20) : std::nan("");
    default: return makeValue(Kind(r.below(kMixed)), r, k, j, row);
    }
}

QImage renderInto(CRealTimeGraph& g, int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paint(g, painter, {0, 0, w, h});
    return image;
}

int differingPixels(const QImage& a, const QImage& b, QPoint* first)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
                *first = QPoint(x, y);
    return n;
}

}  // namespace

TEST(ChartColumnFill, RandomWindowsDrawLikeEveryPoint)
{
    for (int seed = 1; seed <= 60; ++seed) {
        Random r{std::uint64_t(seed)};
        const Kind kind = Kind(seed % kKinds);
        const int w = 180 + r.below(900), h = 120 + r.below(500);
        const int intervals = 300 + r.below(12000);
        // Wrapped or still filling, and on a live window or a history page.
        const int readings = intervals / 2 + r.below(3 * intervals);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << kind << " " << w << "x" << h
                                        << " window " << intervals << " readings " << readings);
        CRealTimeGraph g;
        prepare(g, 1, intervals, 3, {0, 0, w, h});
        const double row = 300.0 / std::max(1, h / 2);  // roughly one pixel row of value
        for (int k = 0; k < readings; ++k)
            feed(g, {makeValue(kind, r, k, 0, row), makeValue(kind, r, k, 1, row), makeValue(kind, r, k, 2, row)});
        if (seed % 4 == 0 && g.Count > g.PointsPerWindow) {
            g.Live = false;
            g.PageIndex = 1;
            g.UpdatePageRange();
        }
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            g.SetDrawEveryPoint(true);
            const QImage every = renderInto(g, w, h, format);
            g.SetDrawEveryPoint(false);
            const QImage reduced = renderInto(g, w, h, format);
            QPoint first;
            EXPECT_EQ(differingPixels(every, reduced, &first), 0) << "first at " << first.x() << "," << first.y();
        }
    }
}

TEST(ChartColumnFill, BufferedAndClippedRepaintsDrawLikeEveryPoint)
{
    // Through the off-screen buffer (painted at an offset) over the region a
    // new reading repaints, straight into the image with a clip that cuts
    // through the plot, and with a composition mode under which the columns
    // are stroked rather than filled. (A buffer smaller than the plot is not
    // compared: Qt cuts lines at the buffer's edge, which moves a few pixels
    // of the full polyline and of the reduced one alike, but not the same.)
    CRealTimeGraph g;
    prepare(g, 1, 7200, 3, {0, 0, 640, 400});
    Random r(99);
    for (int k = 0; k < 9000; ++k)
        feed(g, {makeValue(kMixed, r, k, 0, 1.5), makeValue(kRowNoise, r, k, 1, 1.5),
                 makeValue(kWideNoise, r, k, 2, 1.5)});
    const QRect plotRegion = g.PlotInvalidRect().toQRect();
    ASSERT_FALSE(plotRegion.isEmpty());
    const struct {
        bool buffered;
        QRect clip;
        QPainter::CompositionMode mode;
    } cases[] = {{false, QRect(0, 0, 640, 400), QPainter::CompositionMode_SourceOver},
                 {false, QRect(200, 90, 251, 117), QPainter::CompositionMode_SourceOver},
                 {true, QRect(0, 0, 640, 400), QPainter::CompositionMode_SourceOver},
                 {true, plotRegion, QPainter::CompositionMode_SourceOver},
                 {false, QRect(0, 0, 640, 400), QPainter::CompositionMode_Source}};
    for (const auto& [buffered, clip, mode] : cases) {
        {
            SCOPED_TRACE(testing::Message() << "buffered " << buffered << " clip " << clip.x() << "," << clip.y()
                                            << " mode " << mode);
            g.SetDoubleBuffer(buffered);
            QImage images[2];
            for (int every = 0; every < 2; ++every) {
                g.SetDrawEveryPoint(every == 1);
                images[every] = QImage(640, 400, QImage::Format_RGB32);
                images[every].fill(Qt::magenta);
                QPainter painter(&images[every]);
                painter.setClipRect(clip);
                painter.setCompositionMode(mode);
                paint(g, painter, {0, 0, 640, 400});
            }
            QPoint first;
            EXPECT_EQ(differingPixels(images[0], images[1], &first), 0) << "first at " << first.x() << ","
                                                                          << first.y();
        }
    }
}
