// A repaint of part of the chart through its off-screen buffer must show the
// same pixels as a full repaint: the viewer repaints only the plot region on
// every reading, and the window system asks for arbitrary exposed pieces.

#include "ChartFixture.h"
#include "tests/support/QtTestSupport.h"

#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

namespace {

// A widget that paints the chart straight on itself, without the chart's
// own buffer, through the update region it is given.
class ChartWidget : public QWidget {
public:
    explicit ChartWidget(CRealTimeGraph& g) : g_(g)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(800, 600);
    }
    bool everyPoint = false;
    bool blank = false;  // paint magenta instead of the chart

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (blank) {
            painter.fillRect(rect(), Qt::magenta);
            return;
        }
        g_.SetDrawEveryPoint(everyPoint);
        charttest::paint(g_, painter, {0, 0, width(), height()});
    }

private:
    CRealTimeGraph& g_;
};

}  // namespace

TEST(PartialRepaint, StraightOnAWidgetDrawsThePaintersPixels)
{
    // Without the chart's buffer the picture goes through the widget's
    // painter, clipped to the region asked for and, rendered into an image,
    // shifted onto it. Where the chart stores pixels itself it must honour
    // that shift and clip exactly as the painter does when it draws every
    // point; the whole widget must show the full repaint's pixels. (A piece
    // rendered on its own is not compared with the full picture: Qt then
    // paints on a device the size of the piece, which cuts lines and starts
    // dotted patterns at its edges, with or without the chart's help.)
    for (const int intervals : {60, 2000, 20000}) {
        SCOPED_TRACE(intervals);
        CRealTimeGraph g;
        g.SetDoubleBuffer(false);
        charttest::prepare(g, 1, intervals);
        QRandomGenerator random(7);
        for (int i = 0; i < intervals + intervals / 3; ++i)
            charttest::feed(g, {random.bounded(300.0), 150 + 140 * std::sin(i / 7.0), random.bounded(2) * 290.0});
        g.SetDrawEveryPoint(true);
        const QImage full = charttest::render(g);
        ChartWidget widget(g);
        const QRect plot = g.PlotInvalidRect().toQRect();
        const QRegion regions[] = {QRegion(0, 0, 800, 600), QRegion(plot),
                                   QRegion(plot.left() + 37, plot.top() + 11, 101, 203),
                                   QRegion(100, 100, 50, 50) + QRegion(400, 300, 120, 80)};
        for (const QRegion& region : regions) {
            SCOPED_TRACE(testing::Message() << "region " << region.boundingRect().x() << ","
                                            << region.boundingRect().y() << " rects " << region.rectCount());
            QImage images[2];
            for (const bool everyPoint : {false, true}) {
                widget.everyPoint = everyPoint;
                QImage& image = images[everyPoint];
                image = QImage(820, 620, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::magenta);
                widget.render(&image, QPoint(13, 7), region, QWidget::DrawChildren);
            }
            EXPECT_EQ(differingPixels(images[0], images[1]), 0);
            if (region.boundingRect() == widget.rect()) {
                QImage expected(820, 620, QImage::Format_ARGB32_Premultiplied);
                expected.fill(Qt::magenta);
                QPainter(&expected).drawImage(QPoint(13, 7), full);
                EXPECT_EQ(differingPixels(images[0], expected), 0);
            }
        }
    }
}

TEST(PartialRepaint, AWidgetRepaintingAPieceWithoutTheChartsBufferShowsTheFullPicture)
{
    // A shown widget repaints a piece of itself straight into its window's
    // backing store (the window system's update region as the clip); the
    // piece must hold the full repaint's pixels and nothing else may change.
    CRealTimeGraph g;
    g.SetDoubleBuffer(false);
    charttest::prepare(g, 1, 20000);
    QRandomGenerator random(11);
    for (int i = 0; i < 26000; ++i)
        charttest::feed(g, {random.bounded(300.0), 150 + 140 * std::sin(i / 70.0), random.bounded(2) * 290.0});
    g.SetDrawEveryPoint(true);
    const QImage full = charttest::render(g);
    ChartWidget widget(g);
    widget.show();
    ASSERT_TRUE(kel::test::pumpUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }, 20000));
    const QRect plot = g.PlotInvalidRect().toQRect();
    const QRect pieces[] = {plot, QRect(plot.left() + 37, plot.top() + 11, 101, 203),
                            QRect(plot.right() - 20, plot.top() - 5, 60, 40), QRect(0, 0, 800, 600)};
    for (const QRect& piece : pieces) {
        SCOPED_TRACE(QString("%1,%2 %3x%4").arg(piece.x()).arg(piece.y()).arg(piece.width()).arg(piece.height()).toStdString());
        widget.blank = true;
        widget.repaint();
        widget.blank = false;
        widget.repaint(piece);
        const QImage shown = widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(full.format());
        ASSERT_EQ(shown.size(), full.size());
        QImage expected(full.size(), full.format());
        expected.fill(Qt::magenta);
        QPainter(&expected).drawImage(piece.topLeft(), full, piece);
        EXPECT_EQ(differingPixels(shown, expected), 0);
    }
}
