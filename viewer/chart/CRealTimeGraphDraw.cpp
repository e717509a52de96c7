// Drawing side of the real-time chart: time axis, value scales, grid, the
// curves' entry point, cursor and read-outs. The column reduction of the
// curves is in CRealTimeGraphCurves.cpp.
//
// Two ways to the same picture. The "every point" path follows the drawing
// rules literally: one tick per whole-second point, one polyline vertex per
// sample. The default path gets the identical pixels with work bounded by the
// plot's width instead of the window length:
// - labelled points (whole multiples of the label step) are found directly by
//   bisection, because the axis time of point i grows with i;
// - unlabelled ticks are drawn once per pixel column, skipping the points that
//   fall on a column already drawn;
// - each solid thin curve sends the painter four or five points per pixel
//   column (see CRealTimeGraphCurves.cpp).
// The tests render both paths and compare them pixel for pixel.
#include "viewer/chart/CRealTimeGraph.h"
#include "viewer/chart/ColumnSearch.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>
#include <cmath>

using chartdraw::firstBeyond;
using chartdraw::kOutside;
using graphmath::truncToInt;
using graphmath::truncToU32;

std::uint32_t CRealTimeGraph::AxisTimeAt(std::uint32_t i) const
{
    return truncToU32(double(i) * 1000.0 / SampleRate + XMin + 0.5);
}

bool CRealTimeGraph::AxisTimesOrdered(std::uint32_t m) const
{
    // The bisections need the axis times to grow with i inside the unsigned
    // range; anything else is drawn point by point.
    return SampleRate > 0.0 && std::isfinite(SampleRate) && XMin + 0.5 >= 0.0
           && double(m - 1) * 1000.0 / SampleRate + XMin + 0.5 < 4294967296.0;
}

void CRealTimeGraph::DrawXAxis()
{
    if (!Canvas())
        return;
    // Labels a step apart must not run into each other, nor into the last
    // one, which stands left of the plot's right edge: where the widest time
    // of the window would, the labels get a smaller font.
    int size = graphmath::fontPixelSize(layout_.baseSize, 25);
    SelectFontSize(size, 500, AxisTextColour);
    const double pitch = 1000.0 * LabelStepSeconds() / XUnitsPerPixel;
    if (pitch > 0.0 && std::isfinite(pitch)) {
        QString widest = graphmath::formatClock(truncToU32(std::max(XMax, XMin) / 1000.0));
        for (QChar& c : widest)
            if (c.isDigit())
                c = QLatin1Char('0');
        const int space = TextExtent(QStringLiteral(" ")).width();
        while (size > 6 && 1.5 * TextExtent(widest).width() + space > pitch)
            SelectFontSize(--size, 500, AxisTextColour);
    }
    timeLabelDrawn_ = false;
    SetTextAlignment(1, 0);
    const std::uint32_t m = std::min(PointsPerWindow, Count);
    if (m > 0) {
        if (DrawEveryPoint || !AxisTimesOrdered(m))
            DrawTimeAxisEveryPoint(m);
        else
            DrawTimeAxisByColumn(m);
    }
    DrawReadouts();
}

void CRealTimeGraph::DrawTimeLabel(std::uint32_t i, std::uint32_t m, std::uint32_t t)
{
    const std::int64_t lastBand = std::int64_t(m) - std::int64_t(truncToU32(SampleRate)) - 1;
    int h = 1;
    if (i == 0)
        h = 0;
    else if (std::int64_t(i) >= lastBand && PointsPerWindow <= Count)
        h = 2;
    SetTextAlignment(h, 0);
    const QString text = graphmath::formatClock(t / 1000u);
    const int x = MapX(t);
    const int y = layout_.plot.bottom + layout_.bottomMargin / 5;
    // A label that would touch the one before it is left out.
    const QSize size = TextExtent(text);
    const QPoint o = graphmath::textOrigin(x, y, 0.0, size.width(), size.height(), h, 0);
    if (timeLabelDrawn_ && std::int64_t(o.x()) < lastTimeLabelRight_ + size.height() / 4)
        return;
    timeLabelDrawn_ = true;
    lastTimeLabelRight_ = std::int64_t(o.x()) + size.width();
    Canvas()->setPen(toQColor(AxisTextColour));
    DrawText(x, y, 0.0, text);
}

void CRealTimeGraph::DrawTimeAxisEveryPoint(std::uint32_t m)
{
    QPainter* dc = Canvas();
    const QPen axisPen = MakePen(0, 0, AxisColour);
    const std::uint32_t step = LabelStepSeconds();
    const int bottom = layout_.plot.bottom;
    const int bm = layout_.bottomMargin;
    for (std::uint32_t i = 0; i < m; ++i) {
        const std::uint32_t t = AxisTimeAt(i);
        const bool whole = t % 1000u == 0;
        const bool labelled = whole && (t / 1000u) % step == 0;
        if (whole && i > 0 && i + 1 < m) {
            dc->setPen(axisPen);
            const int x = MapX(t);
            Line(x, bottom, x, bottom + (labelled ? bm / 7 : bm / 14));
        }
        if (labelled)
            DrawTimeLabel(i, m, t);
    }
}

template <class F>
void CRealTimeGraph::ForEachLabelledPoint(std::uint32_t m, F&& f) const
{
    // Labelled: t is a whole multiple of the step in milliseconds. t(i) grows
    // with i, so each multiple is found by bisection.
    const std::uint64_t p = 1000ull * LabelStepSeconds();
    const std::uint64_t tLast = AxisTimeAt(m - 1);
    std::uint64_t target = (std::uint64_t(AxisTimeAt(0)) + p - 1) / p * p;
    std::uint32_t lo = 0;
    while (target <= tLast) {
        std::uint32_t a = lo, b = m - 1;
        while (a < b) {
            const std::uint32_t mid = a + (b - a) / 2;
            if (AxisTimeAt(mid) >= target)
                b = mid;
            else
                a = mid + 1;
        }
        std::uint32_t i = a;
        const std::uint64_t t = AxisTimeAt(i);
        if (t == target) {
            while (i < m && AxisTimeAt(i) == target)
                f(i++, std::uint32_t(t));
            target += p;
        } else {
            target = (t + p - 1) / p * p;
        }
        lo = std::min(i, m - 1);
    }
}

void CRealTimeGraph::DrawTimeAxisByColumn(std::uint32_t m)
{
    QPainter* dc = Canvas();
    const QPen axisPen = MakePen(0, 0, AxisColour);
    const int bottom = layout_.plot.bottom;
    const int bm = layout_.bottomMargin;

    // Labelled points: long tick (not on the first or last point) and label.
    int longColumns[32];
    int longCount = 0;
    ForEachLabelledPoint(m, [&](std::uint32_t i, std::uint32_t t) {
        const int x = MapX(t);
        if (i > 0 && i + 1 < m
            && std::find(longColumns, longColumns + longCount, x) == longColumns + longCount) {
            dc->setPen(axisPen);
            Line(x, bottom, x, bottom + bm / 7);
            if (longCount < 32)
                longColumns[longCount++] = x;
        }
        DrawTimeLabel(i, m, t);
    });

    // Short ticks: one per pixel column that holds an inner whole-second point.
    // Ticks on neighbouring columns together light a solid rectangle, so
    // each run of them is filled at once (a short tick on a column that also
    // has a long one lights nothing new).
    const int shortLength = bm / 14;
    const QColor tickColour = toQColor(AxisColour);
    int runFirst = kOutside, runLast = kOutside;
    auto flushRun = [&] {
        // Columns far off any device (a degenerate time range maps to the
        // ends of the int range) light nothing, as their lines would not.
        constexpr int kFar = 1 << 24;
        const int a = std::max(runFirst, -kFar), b = std::min(runLast, kFar);
        if (runFirst != kOutside && shortLength > 0 && a <= b)
            dc->fillRect(QRect(a, bottom, b - a + 1, shortLength), tickColour);
        runFirst = runLast = kOutside;
    };
    auto tick = [&](int x) {
        if (runFirst != kOutside && runLast != INT_MAX && x == runLast + 1)
            runLast = x;
        else {
            flushRun();
            runFirst = runLast = x;
        }
    };
    const bool monotone = !(XUnitsPerPixel < 0.0);
    const std::uint32_t last = m - 1;  // the last point gets no tick
    // The usual window: a whole number of seconds per point from a start on
    // a whole second puts every point on a whole second (the error of
    // i * 1000 / SampleRate stays far below the half millisecond that could
    // move it), and points less than a pixel apart leave no column between
    // the second and the last but one point without a tick.
    const double interval = 1.0 / SampleRate;
    const double seconds = std::round(interval);
    const double spacing = 1000.0 * interval / XUnitsPerPixel;  // pixels from one point to the next
    if (last > 1 && seconds >= 1.0 && std::abs(interval - seconds) <= seconds * 1e-12 && XMin == std::floor(XMin)
        && std::fmod(XMin, 1000.0) == 0.0 && spacing > 0.0 && spacing < 0.999) {
        runFirst = MapX(AxisTimeAt(1));
        runLast = MapX(AxisTimeAt(last - 1));
        if (runFirst <= runLast) {
            flushRun();
            return;
        }
        runFirst = runLast = kOutside;
    }
    int drawnX = kOutside;
    std::uint32_t i = 1;
    while (i < last) {
        const std::uint32_t t = AxisTimeAt(i);
        if (t % 1000u != 0) {
            ++i;
            continue;
        }
        const int x = MapX(t);
        if (x != drawnX)
            tick(x);
        drawnX = x;
        if (!monotone) {
            ++i;
            continue;
        }
        // Skip to the first point right of this column. Its axis time is
        // about where the column's right edge falls.
        const double edgeMs = (double(x) + 1 - layout_.plot.left) * XUnitsPerPixel;
        i = firstBeyond(i, last, edgeMs * SampleRate / 1000.0,
                        [&](std::uint32_t j) { return MapX(AxisTimeAt(j)) > x; });
    }
    flushRun();
}

void CRealTimeGraph::DrawGrid()
{
    QPainter* dc = Canvas();
    if (!dc)
        return;
    dc->setPen(MakePen(2, 0, GridColour));
    const GraphRect& p = layout_.plot;
    const std::uint32_t m = std::min(PointsPerWindow, Count);
    // The reference path draws line by line; the other hands the lines over
    // in one batch (each dotted line still starts its own pattern).
    LineBatch batch(dc, Direct());
    auto line = [&](int x1, int y1, int x2, int y2) {
        if (DrawEveryPoint)
            Line(x1, y1, x2, y2);
        else
            batch.Add(x1, y1, x2, y2);
    };
    auto vertical = [&](std::uint32_t t, int& drawnX) {
        int x = MapX(t);
        if (x == p.left)
            x = p.left + 1;
        if (x != drawnX)
            line(x, p.top + 1, x, p.bottom - 1);
        drawnX = x;
    };
    if (m > 0) {
        if (DrawEveryPoint || !AxisTimesOrdered(m)) {
            const std::uint32_t step = LabelStepSeconds();
            for (std::uint32_t i = 0; i < m; ++i) {
                const std::uint32_t t = AxisTimeAt(i);
                if (t % 1000u == 0 && (t / 1000u) % step == 0) {
                    int drawnX = kOutside;  // every line drawn on this path
                    vertical(t, drawnX);
                }
            }
        } else {
            int drawnX = kOutside;
            ForEachLabelledPoint(m, [&](std::uint32_t, std::uint32_t t) { vertical(t, drawnX); });
        }
    }
    const int rows = GridRows > 0 ? GridRows : 10;
    for (int j = 1; j < rows; ++j) {
        const int y = p.top + truncToInt(double(j) * p.height() / rows);
        line(p.left + 1, y, p.right - 1, y);
    }
}

int CRealTimeGraph::WidestScaleLabel(int j, int pixelSize, int* space)
{
    const CurveRecord& curve = curves_[std::size_t(j)];
    const int ticks = ScaleTicks > 0 ? ScaleTicks : 50;
    for (const ScaleWidth& w : scaleWidths_)
        if (w.lo == curve.axisMin && w.hi == curve.axisMax && w.precision == ValuePrecision && w.ticks == ticks
            && w.pixelSize == pixelSize) {
            *space = w.space;
            return w.widest;
        }
    const QFontMetrics fm(ElementFont(pixelSize, 500));
    ScaleWidth w;
    w.lo = curve.axisMin;
    w.hi = curve.axisMax;
    w.precision = ValuePrecision;
    w.ticks = ticks;
    w.pixelSize = pixelSize;
    w.space = fm.horizontalAdvance(QLatin1Char(' '));
    const int major = std::max(1, ticks / 10);
    QString label;
    for (int k = 0; k <= ticks; k += major) {
        FormatLabel(ValuePrecision, label, float(curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks));
        w.widest = std::max(w.widest, fm.horizontalAdvance(label));
    }
    // A few ranges at two sizes (the chart's and the page's) stay measured.
    if (scaleWidths_.size() >= 16)
        scaleWidths_.erase(scaleWidths_.begin());
    scaleWidths_.push_back(w);
    *space = w.space;
    return w.widest;
}

int CRealTimeGraph::ScalesExtent(int labelPixelSize)
{
    const int n = int(curves_.size());
    if (n == 0)
        return 0;
    int widest[16];
    int space = 0;
    std::vector<int> many;
    int* w = widest;
    if (n > 16) {
        many.resize(std::size_t(n));
        w = many.data();
    }
    for (int j = 0; j < n; ++j)
        w[j] = WidestScaleLabel(j, labelPixelSize, &space);
    return graphmath::scaleColumns(0, layout_.rightUnit, w, n, space, nullptr);
}

void CRealTimeGraph::DrawCurveScales()
{
    QPainter* dc = Canvas();
    if (!dc)
        return;
    const QPen axisPen = MakePen(0, 0, AxisColour);
    const GraphRect& p = layout_.plot;
    const int m = layout_.rightUnit;
    const int ticks = ScaleTicks > 0 ? ScaleTicks : 50;
    const int major = std::max(1, ticks / 10);
    const int n = int(curves_.size());
    // The label columns: 30 pixels apart where the widest label and a space
    // fit, further apart where not (Layout has kept room for them).
    const int pixelSize = graphmath::fontPixelSize(layout_.baseSize, 25);
    int space = 0;
    scaleLefts_.resize(std::size_t(n));  // no allocation once the curves are known
    int* lefts = scaleLefts_.data();
    // The widths go where the left edges will be, then are replaced by them.
    for (int j = 0; j < n; ++j)
        lefts[j] = WidestScaleLabel(j, pixelSize, &space);
    graphmath::scaleColumns(p.right, m, lefts, n, space, lefts);
    QString label;
    for (int j = 0; j < n; ++j) {
        const CurveRecord& curve = curves_[std::size_t(j)];
        SelectFont(25, 500, curve.colour);
        SetTextAlignment(0, 1);
        const QColor textColour = toQColor(curve.colour);
        // Every curve's ticks lie on the same pixels: they are drawn once,
        // before the labels, which stand right of the longest tick.
        if (j == 0) {
            dc->setPen(axisPen);
            LineBatch lines(dc, Direct());
            for (int k = 1; k < ticks; ++k) {
                const int y = truncToInt(p.top + double(p.height()) * k / ticks);
                lines.Add(p.right, y, p.right + (k % major == 0 ? m / 10 : m / 20), y);
            }
        }
        dc->setPen(textColour);
        // On a plot too low for all eleven labels, every second (third...)
        // one is shown, so that none covers the next.
        const int labels = ticks / major;
        const int height = TextExtent(QStringLiteral("0")).height();
        int every = 1;
        while (labels > 0 && every < labels && double(p.height()) * major * every / ticks < height)
            ++every;
        for (int k = 0, q = 0; k <= ticks; k += major, ++q) {
            if (q % every != 0)
                continue;
            const int y = truncToInt(p.top + double(p.height()) * k / ticks);
            const double value = curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks;
            FormatLabel(ValuePrecision, label, float(value));
            DrawText(scaleLefts_[std::size_t(j)], y, 0.0, label);
        }
    }
}

void CRealTimeGraph::DrawCurves()
{
    QPainter* dc = Canvas();
    if (!dc)
        return;
    if (Count >= 2 && timeRing_ && points_) {
        const ringmath::VisibleSlots v = ringmath::visibleSlots(GetRingState());
        const std::uint32_t positions = std::min(v.size(), pointsSize_);
        if (gapSlots_ > 0 && gaps_) {
            DrawCurvesWithGaps(v, positions);
            DrawCursor();
            return;
        }
        // Up to two samples per pixel column there is nothing to leave out.
        const bool reduce = !DrawEveryPoint
                            && positions > 2 * (std::uint64_t(std::max(0, layout_.plot.width())) + 1);
        if (reduce)
            MapColumns(v, positions);
        for (const CurveRecord& curve : curves_) {
            if (!curve.samples)
                continue;
            const QPen pen = MakePen(curve.penStyle, curve.penWidth, curve.colour);
            dc->setPen(pen);
            const PixelWriter* direct = Direct() && PixelWriter::plainPen(pen) ? Direct() : nullptr;
            // Dashes and wide pens depend on every vertex: those curves go
            // point by point.
            pinned_.clear();
            anyPinned_[0] = anyPinned_[1] = false;
            if (!reduce || curve.penStyle != kPenSolid || curve.penWidth > 1)
                DrawCurveEveryPoint(curve, v, direct);
            else
                DrawCurveByColumn(curve, v, positions, direct);
            if (!pinned_.empty())
                DrawPinnedMarks(curve.colour);
        }
    }
    DrawCursor();
}

void CRealTimeGraph::DrawCurveEveryPoint(const CurveRecord& curve, const ringmath::VisibleSlots& v,
                                         const PixelWriter* direct)
{
    const GraphRect& p = layout_.plot;
    // MapX and MapY, without a division per sample.
    const graphmath::PixelMap mapX(p.left, XMin, XUnitsPerPixel, 1.0);
    const graphmath::PixelMap mapY(p.bottom, YMin, YUnitsPerPixel, -1.0);
    const int top = std::min(p.top, p.bottom);
    std::uint32_t np = 0;
    for (const ringmath::SlotSpan& s : v.part) {
        const std::uint32_t end = std::min(s.end, curve.capacity);
        for (std::uint32_t slot = s.first; slot < end; ++slot) {
            const SampleSlot& sample = curve.samples[slot];
            if (!sample.valid || std::isnan(sample.value))
                continue;
            const int x = mapX(double(timeRing_[slot]));
            if (x < p.left || x > p.right || np >= pointsSize_)
                continue;
            points_[np++] = QPoint(x, std::clamp(mapY(sample.value), top, p.bottom));
            if (sample.value > YMax)
                MarkPinned(x, true);
            else if (sample.value < YMin)
                MarkPinned(x, false);
        }
    }
    if (np == 1 && gapSlots_ > 0) {
        // A reading alone between missing ones is a dot.
        Canvas()->drawPoint(points_[0]);
        return;
    }
    if (np < 2)
        return;
    if (!direct || !direct->polyline(points_.get(), int(np), PixelWriter::colourOf(Canvas()->pen())))
        Canvas()->drawPolyline(points_.get(), int(np));
}

void CRealTimeGraph::DrawCursor()
{
    if (!Canvas())
        return;
    const GraphRect& p = layout_.plot;
    const std::optional<int> x = graphmath::cursorX(p.left, p.right, Count, PointsPerWindow, CursorIndex);
    if (!x)
        return;
    Canvas()->setPen(MakePen(0, CursorPenWidth, 0x000000));
    Line(*x + 1, p.top + 1, *x + 1, p.bottom - 1);
    Canvas()->setPen(MakePen(0, CursorPenWidth, CursorColour));
    Line(*x, p.bottom - 1, *x, p.top + 1);
}

void CRealTimeGraph::DrawReadouts()
{
    if (!Canvas())
        return;
    const GraphRect& p = layout_.plot;
    const int y = layout_.chart.bottom - (Printing ? 5 * PrintScale : 5) - 1;
    const QString cursor = QStringLiteral("Cursor time (%1)").arg(graphmath::formatClock(CursorTimeSec));
    const QString lapse = QStringLiteral("Total lapse time (%1)").arg(graphmath::formatClock(LapseTimeSec));
    // Both on one line, the cursor time from the plot's left edge and the
    // lapse time to its right edge: on a narrow chart or page they would
    // run into each other or into the axis title, so the font gets smaller
    // until they stand apart.
    int size = graphmath::fontPixelSize(layout_.baseSize, 20);
    const QRect title = TitleRect();
    for (;;) {
        SelectFontSize(size, 600, 0x000000);
        if (size <= 6)
            break;
        const QSize a = TextExtent(cursor), b = TextExtent(lapse);
        const int space = TextExtent(QStringLiteral(" ")).width();
        const QRect left(graphmath::textOrigin(p.left, y, 0.0, a.width(), a.height(), 0, 2), a);
        const QRect right(graphmath::textOrigin(p.right, y, 0.0, b.width(), b.height(), 2, 2), b);
        const bool clash = left.right() + space >= right.left() || left.intersects(title)
                           || right.intersects(title);
        if (!clash)
            break;
        --size;
    }
    SetTextAlignment(0, 2);
    DrawText(p.left, y, 0.0, cursor);
    SetTextAlignment(2, 2);
    DrawText(p.right, y, 0.0, lapse);
}
