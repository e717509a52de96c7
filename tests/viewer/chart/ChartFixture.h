#pragma once
// Shared set-up for the chart tests: a chart prepared the way the plot view
// prepares it, and one reading fed the way the plot view feeds it.

#include "viewer/chart/CRealTimeGraph.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <initializer_list>

namespace charttest {

// SetTimeBase, SetRange(0, 0, 100, 300), InitialSetting(0, 6, forward), Layout
// and `curves` curves (red, green, blue) on the common 0..300 scale.
inline void prepare(CRealTimeGraph& g, int interval, int intervals, int curves = 3,
                    GraphRect rect = {0, 0, 800, 600})
{
    g.SetTimeBase(interval, intervals);
    g.SetRange(0, 0, 100, 300);
    g.InitialSetting(0, 6, true);
    g.NotReady = false;
    g.Layout(rect);
    const GraphColour colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int i = 0; i < curves; ++i)
        g.AddCurve(colours[i % 4], 0, 300, QString("c%1").arg(i), "", "", 0, 300, 0, 0);
}

// One reading: a value per curve, the time stamp from the chart's clock, the
// two read-outs, and the cursor following the newest sample while the first
// window fills.
inline void feed(CRealTimeGraph& g, std::initializer_list<double> values)
{
    int i = 0;
    for (double v : values)
        g.SetCurveValue(i++, v);
    g.AddTimeStamp(g.ElapsedSeconds * 1000u);
    g.SetReadoutTime(g.ElapsedSeconds * 1000u, false);
    std::uint32_t ms = 0;
    g.GetCursorSample(ms);
    g.SetReadoutTime(ms, true);
    if (g.CursorIndex < g.WindowIntervals)
        g.CursorIndex += 1;
}

inline void feedSame(CRealTimeGraph& g, int readings, double value)
{
    for (int i = 0; i < readings; ++i)
        feed(g, {value, value, value});
}

// One repaint in the plot view's order (no border, title below, grid on).
inline void paint(CRealTimeGraph& g, QPainter& painter, const GraphRect& rect)
{
    g.BeginDraw(painter);
    g.Layout(rect);
    g.DrawXTitle("Time", true);
    g.DrawFrame();
    g.DrawCurveScales();
    g.DrawGrid();
    g.DrawCurves();
    g.EndDraw(painter);
}

inline QImage render(CRealTimeGraph& g, int w = 800, int h = 600)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    paint(g, painter, {0, 0, w, h});
    return image;
}

}  // namespace charttest
