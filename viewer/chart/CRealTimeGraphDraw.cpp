// Drawing side of the real-time chart: time axis, value scales, grid, curves,
// cursor and read-outs.
//
// Two ways to the same picture. The "every point" path follows the drawing
// rules literally: one tick per whole-second point, one polyline vertex per
// sample. The default path gets the identical pixels with work bounded by the
// plot's width instead of the window length:
// - labelled points (whole multiples of the label step) are found directly by
//   bisection, because the axis time of point i grows with i;
// - unlabelled ticks are drawn once per pixel column, skipping the points that
//   fall on a column already drawn;
// - each solid thin curve sends the painter only a handful of the samples
//   that fall on one pixel column, in time order: first, last, the inner
//   extremes and the two samples that fix the line's direction at either end
//   of the column (see DrawCurveByColumn). Inside a column every segment is
//   vertical, so the lit pixels stay those of the full line.
// The tests render both paths and compare them pixel for pixel.
#include "viewer/chart/CRealTimeGraph.h"

#include <algorithm>
#include <climits>
#include <cmath>

using graphmath::truncToInt;
using graphmath::truncToU32;

namespace {

constexpr int kOutside = INT_MIN;  // column of a sample left or right of the plot

}  // namespace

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
    SelectFont(25, 500, AxisTextColour);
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
    Canvas()->setPen(toQColor(AxisTextColour));
    DrawText(MapX(t), layout_.plot.bottom + layout_.bottomMargin / 5, 0.0, graphmath::formatClock(t / 1000u));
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
    dc->setPen(axisPen);
    const bool monotone = !(XUnitsPerPixel < 0.0);
    const std::uint32_t last = m - 1;  // the last point gets no tick
    int drawnX = kOutside;
    std::uint32_t i = 1;
    while (i < last) {
        const std::uint32_t t = AxisTimeAt(i);
        if (t % 1000u != 0) {
            ++i;
            continue;
        }
        const int x = MapX(t);
        if (x != drawnX && std::find(longColumns, longColumns + longCount, x) == longColumns + longCount)
            Line(x, bottom, x, bottom + bm / 14);
        drawnX = x;
        if (!monotone) {
            ++i;
            continue;
        }
        // Skip to the first point right of this column: gallop, then bisect.
        auto beyond = [&](std::uint32_t j) { return j >= last || MapX(AxisTimeAt(j)) > x; };
        std::uint32_t lo = i;
        std::uint64_t stride = 1;
        std::uint32_t hi;
        for (;;) {
            const std::uint64_t j = lo + stride;
            if (j >= last) {
                hi = last;
                break;
            }
            if (beyond(std::uint32_t(j))) {
                hi = std::uint32_t(j);
                break;
            }
            lo = std::uint32_t(j);
            stride *= 2;
        }
        while (lo + 1 < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (beyond(mid))
                hi = mid;
            else
                lo = mid;
        }
        i = hi;
    }
}

void CRealTimeGraph::DrawGrid()
{
    QPainter* dc = Canvas();
    if (!dc)
        return;
    dc->setPen(MakePen(2, 0, GridColour));
    const GraphRect& p = layout_.plot;
    const std::uint32_t m = std::min(PointsPerWindow, Count);
    auto vertical = [&](std::uint32_t t, int& drawnX) {
        int x = MapX(t);
        if (x == p.left)
            x = p.left + 1;
        if (x != drawnX)
            Line(x, p.top + 1, x, p.bottom - 1);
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
        Line(p.left + 1, y, p.right - 1, y);
    }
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
    QString label;
    for (int j = 0; j < int(curves_.size()); ++j) {
        const CurveRecord& curve = curves_[std::size_t(j)];
        SelectFont(25, 500, curve.colour);
        SetTextAlignment(0, 1);
        const QColor textColour = toQColor(curve.colour);
        for (int k = 0; k <= ticks; ++k) {
            const int y = truncToInt(p.top + double(p.height()) * k / ticks);
            const bool isMajor = k % major == 0;
            if (k > 0 && k < ticks) {
                dc->setPen(axisPen);
                Line(p.right, y, p.right + (isMajor ? m / 10 : m / 20), y);
            }
            if (isMajor) {
                const double value = curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks;
                FormatLabel(ValuePrecision, label, float(value));
                dc->setPen(textColour);
                DrawText(p.right + 30 * j + m / 6, y, 0.0, label);
            }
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
        if (!DrawEveryPoint) {
            // One pixel column per visible position, shared by all curves.
            const GraphRect& p = layout_.plot;
            std::uint32_t pos = 0;
            for (const ringmath::SlotSpan& s : v.part) {
                for (std::uint32_t slot = s.first; slot < s.end && pos < positions; ++slot, ++pos) {
                    const int x = MapX(double(timeRing_[slot]));
                    columns_[pos] = x >= p.left && x <= p.right ? x : kOutside;
                }
            }
        }
        for (const CurveRecord& curve : curves_) {
            if (!curve.samples)
                continue;
            dc->setPen(MakePen(curve.penStyle, curve.penWidth, curve.colour));
            // Dashes and wide pens depend on every vertex: those curves go
            // point by point.
            if (DrawEveryPoint || curve.penStyle != kPenSolid || curve.penWidth > 1)
                DrawCurveEveryPoint(curve, v);
            else
                DrawCurveByColumn(curve, v, positions);
        }
    }
    DrawCursor();
}

void CRealTimeGraph::DrawCurveEveryPoint(const CurveRecord& curve, const ringmath::VisibleSlots& v)
{
    const GraphRect& p = layout_.plot;
    std::uint32_t np = 0;
    for (const ringmath::SlotSpan& s : v.part) {
        for (std::uint32_t slot = s.first; slot < s.end; ++slot) {
            if (slot >= curve.capacity)
                break;
            const SampleSlot& sample = curve.samples[slot];
            if (!sample.valid || std::isnan(sample.value))
                continue;
            const int x = MapX(double(timeRing_[slot]));
            if (x < p.left || x > p.right || np >= pointsSize_)
                continue;
            points_[np++] = QPoint(x, MapY(sample.value));
        }
    }
    if (np >= 2)
        Canvas()->drawPolyline(points_.get(), int(np));
}

void CRealTimeGraph::DrawCurveByColumn(const CurveRecord& curve, const ringmath::VisibleSlots& v,
                                       std::uint32_t positions)
{
    // Within one pixel column every segment of the full line is vertical, so
    // the column's lit pixels follow from a few facts about its run of
    // samples: the first and last pixel, the direction in which the line
    // leaves the first pixel and arrives at the last one, the highest and
    // lowest pixel, and whether the lowest one is also reached between the
    // first and last pixel runs (Qt lights a turning point at the bottom of a
    // down-up reversal, and only there). Sending the samples that carry these
    // facts, in time order, gives the painter the same pixels to light:
    // first, the first one off the first pixel, the earliest inner top and
    // bottom, the last one before the final pixel, and last.
    const SampleSlot* samples = curve.samples.get();
    const std::uint32_t cap = curve.capacity;
    QPoint* out = points_.get();
    std::uint32_t np = 0;

    struct Pick {
        std::uint32_t pos = 0;
        int y = 0;
    };
    int gx = kOutside;
    Pick first, s1, top, bottom, before, last;
    bool moved = false;         // some sample of the column left the first pixel
    std::uint32_t runStart = 0; // first sample of the final run of equal pixels

    auto put = [&](const Pick& p) {
        if (np < pointsSize_)
            out[np++] = QPoint(gx, p.y);
    };
    auto flush = [&] {
        if (gx == kOutside)
            return;
        put(first);
        if (!moved)
            return;
        put(s1);
        const int topY = std::min(first.y, top.y);
        const int bottomY = std::max(first.y, bottom.y);
        Pick inner[2];
        int innerCount = 0;
        if (top.y == topY && top.pos < runStart && top.pos != s1.pos)
            inner[innerCount++] = top;
        if (bottom.y == bottomY && bottom.pos < runStart && bottom.pos != s1.pos)
            inner[innerCount++] = bottom;
        if (innerCount == 2 && inner[1].pos < inner[0].pos)
            std::swap(inner[0], inner[1]);
        std::uint32_t lastPut = s1.pos;
        for (int i = 0; i < innerCount; ++i) {
            if (inner[i].pos != lastPut) {
                put(inner[i]);
                lastPut = inner[i].pos;
            }
        }
        if (before.pos >= s1.pos && before.pos != lastPut && before.pos != s1.pos) {
            put(before);
            lastPut = before.pos;
        }
        if (last.pos != lastPut && last.pos != s1.pos)
            put(last);
    };

    std::uint32_t pos = 0;
    for (const ringmath::SlotSpan& s : v.part) {
        for (std::uint32_t slot = s.first; slot < s.end && pos < positions; ++slot, ++pos) {
            const int x = columns_[pos];
            if (x == kOutside || slot >= cap)
                continue;
            const SampleSlot& sample = samples[slot];
            if (!sample.valid || std::isnan(sample.value))
                continue;
            const int y = MapY(sample.value);
            if (x != gx) {
                flush();
                gx = x;
                first = last = {pos, y};
                moved = false;
                continue;
            }
            if (y != last.y) {
                if (!moved) {
                    moved = true;
                    s1 = top = bottom = {pos, y};
                }
                before = last;
                runStart = pos;
            }
            if (moved) {
                if (y < top.y)
                    top = {pos, y};
                if (y > bottom.y)
                    bottom = {pos, y};
            }
            last = {pos, y};
        }
    }
    flush();
    if (np >= 2)
        Canvas()->drawPolyline(out, int(np));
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
    SelectFont(20, 600, 0x000000);
    const GraphRect& p = layout_.plot;
    const int y = layout_.chart.bottom - (Printing ? 5 * PrintScale : 5) - 1;
    SetTextAlignment(0, 2);
    DrawText(p.left, y, 0.0, QStringLiteral("Cursor time (%1)").arg(graphmath::formatClock(CursorTimeSec)));
    SetTextAlignment(2, 2);
    DrawText(p.right, y, 0.0, QStringLiteral("Total lapse time (%1)").arg(graphmath::formatClock(LapseTimeSec)));
}
