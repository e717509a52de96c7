// A repaint of part of the chart through its off-screen buffer must show the
// same pixels as a full repaint: the viewer repaints only the plot region on
// every reading, and the window system asks for arbitrary exposed pieces.

#include "ChartFixture.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Full repaint into `image`, then the same chart repainted through a clip of
// `part` only, onto a copy whose part was blanked first.
QImage repaintPart(CRealTimeGraph& g, const QImage& full, const QRect& part)
{
    QImage image = full.copy();
    {
        QPainter blank(&image);
        blank.fillRect(part, Qt::magenta);
    }
    QPainter painter(&image);
    painter.setClipRect(part);
    charttest::paint(g, painter, {0, 0, image.width(), image.height()});
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace

TEST(PartialRepaint, AnyExposedPieceMatchesTheFullRepaint)
{
    // Windows with fewer and with more samples than the plot has columns,
    // so both ways of drawing the curves are crossed by the pieces' edges.
    for (const int intervals : {60, 2000}) {
        SCOPED_TRACE(intervals);
        CRealTimeGraph g;
        g.SetDoubleBuffer(true);
        charttest::prepare(g, 1, intervals);
        QRandomGenerator random(42);
        for (int i = 0; i < intervals + intervals / 3; ++i)
            charttest::feed(g, {random.bounded(300.0), 150 + 140 * std::sin(i / 7.0), random.bounded(2) * 290.0});
        const QImage full = charttest::render(g);
        const QRect plot = g.PlotInvalidRect().toQRect();
        const QRect pieces[] = {
            plot,
            QRect(plot.left() + 37, plot.top() + 11, 101, 203),
            QRect(plot.center(), QSize(3, 3)),
            QRect(0, 0, 800, 600).adjusted(5, 5, -5, -5),
            QRect(plot.right() - 20, plot.top() - 5, 60, 40),
        };
        for (const QRect& part : pieces) {
            SCOPED_TRACE(QString("%1,%2 %3x%4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height()).toStdString());
            EXPECT_EQ(differingPixels(repaintPart(g, full, part), full), 0);
        }
        for (int i = 0; i < 20; ++i) {
            const int x = random.bounded(plot.left(), plot.right() - 10);
            const int y = random.bounded(plot.top(), plot.bottom() - 10);
            const QRect part(x, y, random.bounded(1, 200), random.bounded(1, 150));
            EXPECT_EQ(differingPixels(repaintPart(g, full, part), full), 0)
                << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        }
    }
}
