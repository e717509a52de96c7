// The chart drawn into images and a PDF, looked at where a fault would show:
// frame corners, values clamped to the plot, the cursor column, ticks and
// labels, the off-screen buffer and its clip, and the fast path against the
// draw-every-point path pixel for pixel.
#include "ChartFixture.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using charttest::feed;
using charttest::feedSame;
using charttest::prepare;
using charttest::render;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kGrid = qRgb(0xC0, 0xC0, 0xC0);

QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

int countColour(const QImage& image, QRgb colour, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += at(image, x, y) == colour;
    return n;
}

// A noisy random walk that leaves the 0..300 range now and then (clamped).
double sampleValue(std::uint64_t k, int curve)
{
    std::uint64_t x = k * 3 + std::uint64_t(curve) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double noise = (double(x >> 11) / double(1ull << 53) - 0.5) * 60.0;
    return 150 + 120 * std::sin(double(k) / (50.0 + 30 * curve)) + noise - 30 * curve;
}

void feedWave(CRealTimeGraph& g, std::uint64_t readings, std::uint64_t from = 0)
{
    for (std::uint64_t k = from; k < from + readings; ++k)
        feed(g, {sampleValue(k, 0), sampleValue(k, 1), sampleValue(k, 2)});
}

void expectSameImage(const QImage& a, const QImage& b)
{
    ASSERT_EQ(a.size(), b.size());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
}

QImage renderBothWays(CRealTimeGraph& g, int w, int h, QImage* everyPoint)
{
    g.SetDrawEveryPoint(true);
    *everyPoint = render(g, w, h);
    g.SetDrawEveryPoint(false);
    return render(g, w, h);
}

}  // namespace

TEST(ChartImage, FrameOutlineAndBackground)
{
    // One scale: its labels fit in the right margin, so the plot keeps the
    // layout's rectangle 100, 60, 700, 500.
    CRealTimeGraph g;
    prepare(g, 2, 60, 1);
    const QImage image = render(g);
    // The chart rectangle's thin outline, on its first and last rows and columns.
    for (QPoint p : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599), QPoint(400, 599)})
        EXPECT_EQ(at(image, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
    EXPECT_EQ(at(image, 50, 30), kWhite);
    // The plot frame, corners included.
    for (QPoint p : {QPoint(100, 60), QPoint(700, 60), QPoint(100, 500), QPoint(700, 500), QPoint(100, 300),
                     QPoint(400, 500), QPoint(700, 300), QPoint(400, 60)})
        EXPECT_EQ(at(image, p.x(), p.y()), kBlack) << p.x() << "," << p.y();
    EXPECT_EQ(at(image, 99, 300), kWhite);
    EXPECT_EQ(at(image, 701, 300), kWhite);
    // Dotted grid rows at plot top + j x 44, inside the frame only.
    EXPECT_GT(countColour(image, kGrid, QRect(101, 104, 599, 1)), 150);
    EXPECT_EQ(countColour(image, kGrid, QRect(701, 104, 99, 1)), 0);
    // Nothing stored: no curves, no cursor.
    EXPECT_EQ(countColour(image, kRed, QRect(101, 61, 599, 439)), 0);
}

TEST(ChartImage, ValuesAboveTheRangeRunAlongTheTopEdge)
{
    CRealTimeGraph g;
    prepare(g, 2, 60, 2);
    g.GetCurve(0)->colour = 0x00FF00;  // green: not the cursor's red
    g.GetCurve(1)->colour = 0xFF0000;
    for (int i = 0; i < 20; ++i)
        feed(g, {1000.0, -50.0});
    const QImage image = render(g);
    // The curve over 38 s of a 120-s window: columns 100 .. 290 on row 60.
    EXPECT_GT(countColour(image, kGreen, QRect(100, 60, 191, 1)), 150);
    EXPECT_EQ(countColour(image, kGreen, QRect(100, 0, 600, 60)), 0);
    // Marked as pinned: small triangles hanging from the top edge (5 pixels
    // high on this plot), every 15 pixels or so, and nothing else inside.
    const int markRows = 7;
    const int marked = countColour(image, kGreen, QRect(100, 61, 600, markRows));
    EXPECT_GT(marked, 10 * 12);
    EXPECT_LT(marked, 14 * 30);
    EXPECT_EQ(countColour(image, kGreen, QRect(100, 61 + markRows, 600, 439 - markRows)), 0);
    EXPECT_EQ(countColour(image, kGreen, QRect(300, 61, 400, markRows)), 0) << "a mark where no value is";
    // Below the range: along the bottom edge, over the frame, marked upwards.
    EXPECT_GT(countColour(image, kBlue, QRect(100, 500, 191, 1)), 150);
    EXPECT_EQ(countColour(image, kBlue, QRect(100, 501, 600, 15)), 0);
    EXPECT_GT(countColour(image, kBlue, QRect(100, 500 - markRows, 600, markRows)), 10 * 12);

    // Inside the range nothing is marked, also right at its ends.
    CRealTimeGraph inside;
    prepare(inside, 2, 60, 2);
    inside.GetCurve(0)->colour = 0x00FF00;
    for (int i = 0; i < 20; ++i)
        feed(inside, {300.0, 0.0});
    const QImage edge = render(inside);
    EXPECT_EQ(countColour(edge, kGreen, QRect(100, 61, 600, 439)), 0);
}

TEST(ChartImage, CursorColumnAndShadow)
{
    struct Case {
        int readings;
        std::uint32_t cursor;
        int x;
    } cases[] = {
        {100, 60, 699},  // right edge, moved inside
        {100, 30, 400},
        {100, 0, 101},
        {10, 10, 190},   // filling: on the tenth sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CRealTimeGraph g;
        prepare(g, 2, 60, 0);
        feedSame(g, c.readings, 0);
        g.CursorIndex = c.cursor;
        const QImage image = render(g);
        for (int y : {62, 300, 497}) {
            EXPECT_EQ(at(image, c.x, y), kRed) << y;
            EXPECT_EQ(at(image, c.x + 1, y), kBlack) << y;  // the shadow to its right
        }
        EXPECT_EQ(countColour(image, kRed, QRect(100, 300, 601, 1)), 2);  // two pixels wide
    }
}

TEST(ChartImage, OneSampleDrawsNoLineTwoDo)
{
    CRealTimeGraph g;
    prepare(g, 2, 60, 1);
    g.GetCurve(0)->colour = 0x00FF00;
    feed(g, {150.0});
    EXPECT_EQ(countColour(render(g), kGreen, QRect(100, 60, 601, 441)), 0);
    feed(g, {150.0});
    g.CursorIndex = 0;  // no cursor over the line
    // From x 100 to x 110 on row 280 (150 on 0..300 over 440 rows), end point not drawn.
    const QImage image = render(g);
    EXPECT_EQ(countColour(image, kGreen, QRect(100, 60, 601, 441)), 10);
    EXPECT_EQ(at(image, 105, 280), kGreen);
}

TEST(ChartImage, TimeAxisTicksWhileTheWindowFills)
{
    // Three samples at 2 s: the label 0:0:0 and one short tick at 2 s; no
    // tick on the first and last point.
    CRealTimeGraph g;
    prepare(g, 2, 60, 0);
    feedSame(g, 3, 0);
    const QImage image = render(g);
    for (int y = 501; y < 507; ++y)
        EXPECT_EQ(at(image, 110, y), kBlack) << y;  // bottom margin 100: 100 / 14 = 7 rows
    EXPECT_EQ(at(image, 110, 507), kWhite);
    EXPECT_EQ(at(image, 100, 502), kWhite);
    EXPECT_EQ(at(image, 120, 502), kWhite);
    // The label stands left-aligned at the first point, 20 rows below the plot.
    const QRect band(0, 520, 800, 20);
    EXPECT_GT(countColour(image, kBlue, QRect(100, 520, 60, 20)), 0);
    EXPECT_EQ(countColour(image, kBlue, QRect(0, 520, 100, 20)), 0);
    EXPECT_EQ(countColour(image, kBlue, band), countColour(image, kBlue, QRect(100, 520, 60, 20)));
}

TEST(ChartImage, FullWindowLabelsAndLongTicks)
{
    // A 120-s window with 6 divisions, full: labels every 20 s at x = 100 +
    // 100 k, long ticks (100 / 7 = 14 rows) at the inner ones, the first label
    // left-aligned and the last right-aligned.
    CRealTimeGraph g;
    prepare(g, 2, 60, 0);
    feedSame(g, 61, 0);
    const QImage image = render(g);
    for (int x = 200; x <= 600; x += 100) {
        EXPECT_EQ(at(image, x, 513), kBlack) << x;
        EXPECT_EQ(at(image, x, 514), kWhite) << x;
        EXPECT_GT(countColour(image, kBlue, QRect(x - 3, 520, 7, 20)), 0) << x;  // centred
    }
    EXPECT_EQ(at(image, 110, 506), kBlack);  // short tick at 2 s
    EXPECT_EQ(at(image, 110, 507), kWhite);
    EXPECT_EQ(countColour(image, kBlue, QRect(0, 500, 100, 60)), 0);
    EXPECT_EQ(countColour(image, kBlue, QRect(701, 500, 99, 60)), 0);
    EXPECT_GT(countColour(image, kBlue, QRect(660, 520, 40, 20)), 0);
    // Dotted vertical grid lines at the labels.
    EXPECT_GT(countColour(image, kGrid, QRect(300, 61, 1, 439)), 100);
}

TEST(ChartImage, ReadoutsStandAboveTheBottomEdge)
{
    CRealTimeGraph g;
    prepare(g, 2, 60, 0);
    const QImage image = render(g);
    // Bottom-aligned at 600 - 5 - 1: rows 594 .. 598 stay clear.
    EXPECT_GT(countColour(image, kBlack, QRect(100, 570, 200, 24)), 50);
    EXPECT_EQ(countColour(image, kBlack, QRect(1, 594, 798, 5)), 0);
    EXPECT_GT(countColour(image, kBlack, QRect(500, 570, 200, 24)), 50);
    EXPECT_EQ(countColour(image, kBlack, QRect(701, 570, 98, 29)), 0);  // right-aligned at the plot's edge
}

TEST(ChartImage, MissingReadingsBreakTheCurvesTheSameWayOnBothPaths)
{
    struct Case {
        int interval, intervals;
        int w, h;
    } cases[] = {
        {2, 60, 800, 600},      // fewer points than columns
        {2, 1800, 800, 600},    // columns of several points
        {1, 14400, 330, 250},   // many points per column, wrapped ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervals);
        CRealTimeGraph g;
        prepare(g, c.interval, c.intervals, 3, {0, 0, c.w, c.h});
        const std::uint64_t n = std::uint64_t(c.intervals) * 5 / 4;
        std::uint64_t k = 0;
        // Runs of readings between gaps of one, a few and many intervals,
        // and a reading alone between two gaps.
        for (const std::uint64_t gap : {std::uint64_t(1), std::uint64_t(3), n / 20 + 2, std::uint64_t(1), n / 9 + 1}) {
            feedWave(g, n / 6, k);
            k += n / 6;
            for (std::uint64_t i = 0; i < gap; ++i)
                g.AddGap(g.ElapsedSeconds * 1000u);
        }
        feedWave(g, 1, k++);
        g.AddGap(g.ElapsedSeconds * 1000u);
        feedWave(g, n / 6, k);
        QImage every;
        const QImage fast = renderBothWays(g, c.w, c.h, &every);
        expectSameImage(every, fast);
    }

    // The break itself: no red between the readings either side of a gap.
    CRealTimeGraph g;
    prepare(g, 2, 60, 1);
    feedSame(g, 5, 150);
    for (int i = 0; i < 10; ++i) {
        g.AddGap(g.ElapsedSeconds * 1000u);
        g.CursorIndex += 1;  // the cursor names the newest slot, as the view keeps it
    }
    feedSame(g, 5, 150);
    const QImage image = render(g);
    const int y = g.MapY(150);
    EXPECT_EQ(countColour(image, kRed, QRect(g.MapX(8000) + 1, y, g.MapX(30000) - g.MapX(8000) - 1, 1)), 0);
    EXPECT_GT(countColour(image, kRed, QRect(g.MapX(0), y, g.MapX(8000) - g.MapX(0), 1)), 20);
}

TEST(ChartImage, EveryPointAndByColumnDrawTheSamePixels)
{
    struct Case {
        int interval, intervals;
        std::uint64_t readings;
        int w, h;
    } cases[] = {
        {2, 60, 30, 800, 600},       // filling
        {2, 60, 500, 800, 600},      // wrapped, fewer points than columns
        {2, 1800, 9000, 800, 600},   // 3 points per column
        {1, 14400, 20000, 1200, 600},
        {1, 14400, 70000, 330, 250}, // ~80 points per column, small plot
        {1, 5, 40, 200, 150},        // window shorter than its divisions
        {2, 1800, 2500, 800, 600},   // a history page that runs into slots not yet written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intervals << " " << c.readings);
        CRealTimeGraph g;
        prepare(g, c.interval, c.intervals, 3, {0, 0, c.w, c.h});
        feedWave(g, c.readings);
        QImage every;
        QImage fast = renderBothWays(g, c.w, c.h, &every);
        expectSameImage(every, fast);
        // A history page, and a late curve with a gap before its first value.
        ASSERT_TRUE(g.AddCurve(0x00FFFF, 0, 300, "late", "", "", 0, 300, 1, 0));
        feedWave(g, c.readings / 7 + 1, c.readings);
        g.Live = false;
        g.PageIndex = 1;
        g.UpdatePageRange();
        g.CursorIndex = std::uint32_t(c.intervals / 3);
        fast = renderBothWays(g, c.w, c.h, &every);
        expectSameImage(every, fast);
    }
}

TEST(ChartImage, EveryPointAndByColumnAgreeOnAwkwardData)
{
    // Flat stretches, steps, lone spikes, values pinned to either edge and a
    // curve that is mostly gaps: where a column's rows tie or reverse, which
    // is where a reduced path could light a pixel more or less.
    enum Kind { kFlat, kSteps, kSpikes, kPinned, kGaps };
    struct Case {
        Kind kind;
        int intervals, w, h;
    } cases[] = {
        {kFlat, 5000, 700, 300},  {kSteps, 5000, 500, 400},  {kSpikes, 14400, 900, 500},
        {kPinned, 5000, 300, 200}, {kGaps, 14400, 1000, 600}, {kSteps, 1800, 203, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.w);
        CRealTimeGraph g;
        prepare(g, 1, c.intervals, 3, {0, 0, c.w, c.h});
        std::uint64_t x = 12345;
        auto next = [&] {  // xorshift: the same data on every run
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        const int readings = c.intervals * 3 / 2;
        for (int k = 0; k < readings; ++k) {
            double v[3];
            for (int j = 0; j < 3; ++j) {
                switch (c.kind) {
                case kFlat: v[j] = 100 + 50 * j + (next() % 97 == 0 ? 1 : 0); break;
                case kSteps: v[j] = (k / (37 + j) % 2) ? 250 : 20 + 10 * j; break;
                case kSpikes: v[j] = next() % 50 == 0 ? (next() % 2 ? 400.0 : -100.0) : 150 + j; break;
                case kPinned: v[j] = next() % 3 == 0 ? 150 : (next() % 2 ? 1e6 : -1e6); break;
                case kGaps: v[j] = next() % 4 == 0 ? 150 + double(next() % 200) : std::nan(""); break;
                }
            }
            feed(g, {v[0], v[1], v[2]});
        }
        QImage every;
        const QImage fast = renderBothWays(g, c.w, c.h, &every);
        expectSameImage(every, fast);
    }
}

TEST(ChartImage, DegenerateWindowsDrawWithoutFault)
{
    // Spans shorter than the divisions, empty spans, a one-pixel chart and
    // values that are not numbers: no division by zero, no undefined
    // conversion, nothing outside the image (the sanitizers report those).
    // What can be seen must still hold: the chart paints its whole area, and
    // the reduced drawing gives the same pixels as drawing every point.
    struct Case {
        int interval, intervals, w, h;
    } cases[] = {{0, 0, 800, 600}, {1, 3, 800, 600}, {2, 60, 1, 1}, {2, 60, 0, 0}, {1, 1, 30, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " s x " << c.intervals << ", " << c.w << "x" << c.h);
        CRealTimeGraph g;
        prepare(g, c.interval, c.intervals, 2, {0, 0, c.w, c.h});
        feedSame(g, 10, 1);
        feed(g, {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
        feedSame(g, 2, 1);
        QImage every;
        const QImage reduced = renderBothWays(g, std::max(c.w, 1), std::max(c.h, 1), &every);
        expectSameImage(every, reduced);
        if (c.w == 0)
            continue;  // no area of its own to paint
        int unpainted = 0;
        for (int y = 0; y < reduced.height(); ++y)
            for (int x = 0; x < reduced.width(); ++x)
                unpainted += reduced.pixelColor(x, y) == QColor(Qt::magenta);
        EXPECT_EQ(unpainted, 0) << "pixels the chart left unpainted";
    }
}

TEST(ChartImage, OffscreenBufferCoversOnlyTheClipBox)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedWave(g, 100);
    g.SetDoubleBuffer(false);
    const QImage direct = render(g);
    g.SetDoubleBuffer(true);
    expectSameImage(render(g), direct);

    // A repaint of the plot region only: the scales at the right stay as they were.
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        painter.setClipRect(g.PlotInvalidRect().toQRect());
        charttest::paint(g, painter, {0, 0, 800, 600});
    }
    EXPECT_EQ(at(image, 750, 300), qRgb(255, 0, 255));
    EXPECT_EQ(at(image, 400, 30), qRgb(255, 0, 255));
    const QRect region = g.PlotInvalidRect().toQRect();
    for (int y = region.top(); y <= region.bottom(); y += 7)
        for (int x = region.left(); x <= region.right(); x += 5)
            ASSERT_EQ(image.pixel(x, y), direct.pixel(x, y)) << x << "," << y;
}

TEST(ChartPrint, PdfThroughAPrinter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("chart.pdf");
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedWave(g, 100);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageOrientation(QPageLayout::Landscape);
    {
        QPainter painter(&printer);
        const GraphRect page{0, 0, printer.width(), printer.height()};
        g.BeginPrint(painter, page);
        EXPECT_TRUE(g.Printing);
        EXPECT_EQ(g.PrintScale, 1);  // the page against the same device's size
        charttest::paint(g, painter, page);
        EXPECT_FALSE(g.Printing);     // ended by EndDraw
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_GT(file.size(), 2000);
}

TEST(ChartPrint, ReadoutsAndBorderScaleWithThePrintScale)
{
    // At PrintScale 4 the read-outs stand 5 x 4 + 1 = 21 rows above the bottom.
    CRealTimeGraph g;
    prepare(g, 2, 60, 0);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    g.Printing = true;
    g.PrintScale = 4;
    g.BeginDraw(painter);
    g.Layout(GraphRect{0, 0, 800, 600});
    g.DrawBorder(0x0000FF, 2);
    g.DrawFrame();
    g.EndDraw(painter);
    painter.end();
    EXPECT_GT(countColour(image, kBlack, QRect(100, 555, 200, 24)), 50);
    EXPECT_EQ(countColour(image, kBlack, QRect(1, 579, 798, 20)), 0);
    // The border is inset by 5 x PrintScale.
    EXPECT_EQ(at(image, 400, 20), kRed);
    EXPECT_EQ(at(image, 400, 10), kWhite);
}

namespace {

class RecordingWidget : public QWidget {
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* e) override { painted += e->region(); }
};

}  // namespace

TEST(ChartWidget, InvalidatePlotRepaintsThePlotTimeAxisAndReadoutsOnly)
{
    RecordingWidget w;
    w.resize(800, 600);
    w.show();
    QApplication::processEvents();
    CRealTimeGraph g;
    prepare(g, 2, 60);
    EXPECT_EQ(g.GetSliderRect(), (GraphRect{93, 43, 707, 59}));
    w.painted = QRegion();
    g.InvalidatePlot(&w);
    for (int i = 0; i < 10 && w.painted.isEmpty(); ++i)
        QApplication::processEvents();
    // The plot and, under it across the whole chart, the time labels and
    // read-outs (a label centred near either end of the plot reaches into
    // the margins); not the value scales beside the plot.
    EXPECT_EQ(w.painted, QRegion(QRect(100, 59, 600, 441)) + QRegion(QRect(0, 500, 800, 99)));
    EXPECT_FALSE(w.painted.contains(QPoint(750, 300)));
}
