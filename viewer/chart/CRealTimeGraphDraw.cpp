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
// - each solid thin curve sends the painter four or five points per pixel
//   column: its first and last sample, its top and bottom row, and where
//   needed a row that keeps the direction in which the line enters or leaves
//   the column (see DrawCurveByColumn). Inside a column every segment is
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

// The first index in (lo, hi] at which beyond() holds, given that it does not
// hold at lo and, once it holds, holds for every later index (hi itself counts
// as holding). `guess` is where the caller expects the answer: one or two
// probes settle most searches, the rest gallop and bisect.
template <class F>
std::uint32_t firstBeyond(std::uint32_t lo, std::uint32_t hi, double guess, F beyond)
{
    auto test = [&](std::uint64_t j) { return j >= hi || beyond(std::uint32_t(j)); };
    std::uint64_t a = lo, b = hi;
    if (guess > lo + 1.0 && guess < double(hi)) {
        const std::uint64_t g = std::uint64_t(guess);
        if (test(g)) {
            if (!test(g - 1))
                return std::uint32_t(g);
            b = g - 1;
        } else {
            if (test(g + 1))
                return std::uint32_t(g + 1);
            a = g + 1;
        }
    }
    for (std::uint64_t step = 1;; step *= 2) {
        const std::uint64_t j = a + step;
        if (j >= b)
            break;
        if (test(j)) {
            b = j;
            break;
        }
        a = j;
    }
    while (a + 1 < b) {
        const std::uint64_t mid = a + (b - a) / 2;
        if (test(mid))
            b = mid;
        else
            a = mid;
    }
    return std::uint32_t(b);
}

// What decides a column's lit pixels, for a path through pixel rows ys[0..n-1]
// of one column (consecutive equal rows count once): the direction of the
// first and of the last move, the top and bottom row, and whether the bottom
// row is reached strictly between the first and the last row's runs.
struct ColumnFacts {
    int in = 0, out = 0, top = 0, bottom = 0;
    bool innerBottom = false;
    bool operator==(const ColumnFacts&) const = default;
};

ColumnFacts columnFacts(const int* ys, int n, int skip)
{
    int c[8] = {};
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (i != skip && (k == 0 || c[k - 1] != ys[i]))
            c[k++] = ys[i];
    ColumnFacts f;
    f.top = f.bottom = c[0];
    for (int i = 1; i < k; ++i) {
        f.top = std::min(f.top, c[i]);
        f.bottom = std::max(f.bottom, c[i]);
    }
    if (k > 1) {
        f.in = c[1] > c[0] ? 1 : -1;
        f.out = c[k - 1] > c[k - 2] ? 1 : -1;
    }
    for (int i = 1; i + 1 < k; ++i)
        f.innerBottom = f.innerBottom || c[i] == f.bottom;
    return f;
}

// Drops inner rows of a column's path (ys, at most 6) while its facts stay
// the same; returns the new count. The first and last row always stay.
int pruneColumn(int* ys, int n)
{
    const ColumnFacts want = columnFacts(ys, n, -1);
    for (int i = 1; i + 1 < n;) {
        if (columnFacts(ys, n, i) == want) {
            for (int j = i; j + 1 < n; ++j)
                ys[j] = ys[j + 1];
            --n;
        } else {
            ++i;
        }
    }
    return n;
}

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
    LineBatch batch(dc);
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
        // Every curve's ticks lie on the same pixels: they are drawn once,
        // before the labels, which stand right of the longest tick.
        if (j == 0) {
            dc->setPen(axisPen);
            LineBatch lines(dc);
            for (int k = 1; k < ticks; ++k) {
                const int y = truncToInt(p.top + double(p.height()) * k / ticks);
                lines.Add(p.right, y, p.right + (k % major == 0 ? m / 10 : m / 20), y);
            }
        }
        dc->setPen(textColour);
        for (int k = 0; k <= ticks; k += major) {
            const int y = truncToInt(p.top + double(p.height()) * k / ticks);
            const double value = curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks;
            FormatLabel(ValuePrecision, label, float(value));
            DrawText(p.right + 30 * j + m / 6, y, 0.0, label);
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
        // Up to two samples per pixel column there is nothing to leave out.
        const bool reduce = !DrawEveryPoint
                            && positions > 2 * (std::uint64_t(std::max(0, layout_.plot.width())) + 1);
        if (reduce)
            MapColumns(v, positions);
        for (const CurveRecord& curve : curves_) {
            if (!curve.samples)
                continue;
            dc->setPen(MakePen(curve.penStyle, curve.penWidth, curve.colour));
            // Dashes and wide pens depend on every vertex: those curves go
            // point by point.
            if (!reduce || curve.penStyle != kPenSolid || curve.penWidth > 1)
                DrawCurveEveryPoint(curve, v);
            else
                DrawCurveByColumn(curve, v, positions);
        }
    }
    DrawCursor();
}

void CRealTimeGraph::MapColumns(const ringmath::VisibleSlots& v, std::uint32_t positions)
{
    // The pixel column of every visible position, shared by all curves:
    // either one entry per position, or, when the time stamps never go back
    // (the usual case) and the plot is much narrower than the window, the
    // runs of positions per column as pairs (first position, column).
    const int left = layout_.plot.left, right = layout_.plot.right;
    const graphmath::PixelMap mapX(left, XMin, XUnitsPerPixel, 1.0);
    const std::uint32_t* ring = timeRing_.get();
    const std::uint32_t split = std::min(v.part[0].size(), positions);
    auto timeAt = [&](std::uint32_t pos) {
        return ring[pos < split ? v.part[0].first + pos : v.part[1].first + (pos - split)];
    };
    int* columns = columns_.get();
    runCount_ = 0;

    const std::uint64_t maxRuns = std::uint64_t(std::max(0, right - left)) + 3;
    bool ordered = XUnitsPerPixel > 0.0 && 2 * maxRuns + 2 <= positions;
    for (int part = 0; part < 2 && ordered; ++part) {
        const std::uint32_t* t = ring + v.part[part].first;
        const std::uint32_t n = part == 0 ? split : positions - split;
        for (std::uint32_t i = 1; i < n; ++i)
            ordered &= t[i - 1] <= t[i];
    }
    if (ordered && split > 0 && split < positions)
        ordered = timeAt(split - 1) <= timeAt(split);
    if (!ordered) {
        for (std::uint32_t pos = 0; pos < positions; ++pos) {
            const int x = mapX(double(timeAt(pos)));
            columns[pos] = x >= left && x <= right ? x : kOutside;
        }
        return;
    }
    // Columns left of the plot count as one, and so do those right of it.
    auto column = [&](std::uint32_t pos) {
        const int x = mapX(double(timeAt(pos)));
        return x < left ? left - 1 : x > right ? right + 1 : x;
    };
    const double spacingMs = 1000.0 / SampleRate;
    std::uint32_t pos = 0;
    while (pos < positions) {
        const int x = column(pos);
        columns[2 * runCount_] = int(pos);
        columns[2 * runCount_ + 1] = x >= left && x <= right ? x : kOutside;
        ++runCount_;
        if (x > right)
            break;  // everything after it is right of the plot too
        const double edgeMs = XMin + (double(x) + 1 - left) * XUnitsPerPixel;
        pos = firstBeyond(pos, positions, pos + (edgeMs - timeAt(pos)) / spacingMs,
                          [&](std::uint32_t j) { return column(j) > x; });
    }
    columns[2 * runCount_] = int(positions);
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
    // the column's lit pixels follow from a few facts about its samples: the
    // first and last row, the direction in which the line leaves the first
    // row and arrives at the last one, the top and bottom row, and whether the
    // bottom row is also reached between the first and last row's runs (Qt
    // lights the turning point of a down-up reversal, and only there). Any
    // path through the column's rows with the same facts lights the same
    // pixels, so the painter gets the shortest such path: four or five points
    // per column whatever the number of samples.
    //
    // The pass over all samples only compares values (a row is a monotonic
    // function of the value); rows are computed for a few samples per column.
    const SampleSlot* samples = curve.samples.get();
    const std::uint32_t cap = curve.capacity;
    const std::uint32_t split = std::min(v.part[0].size(), positions);
    const std::uint32_t first0 = v.part[0].first;
    const std::uint32_t first1 = v.part[1].first;
    auto valueAt = [&](std::uint32_t pos, double& value) {
        const std::uint32_t slot = pos < split ? first0 + pos : first1 + (pos - split);
        if (slot >= cap)
            return false;
        value = samples[slot].value;
        return samples[slot].valid && value == value;
    };

    const graphmath::PixelMap mapY(layout_.plot.bottom, YMin, YUnitsPerPixel, -1.0);
    const int plotBottom = layout_.plot.bottom;
    const int plotTop = std::min(layout_.plot.top, plotBottom);
    auto pixel = [&](double value) {
        const int y = mapY(value);
        return y < plotTop ? plotTop : y > plotBottom ? plotBottom : y;
    };
    // Values above this bound cannot lie on a column's bottom pixel (a
    // thousandth of a pixel to spare); without a usable scale, no shortcut.
    const double upp = YUnitsPerPixel;
    const bool scaled = upp > 0.0 && upp - upp == 0.0;

    QPoint* out = points_.get();
    std::uint32_t np = 0;
    int gx = kOutside;
    std::uint32_t gFirst = 0, gLast = 0, pMin = 0, pMax = 0;
    double vMin = 0, vMax = 0;
    struct Pick {
        std::uint32_t pos = 0;
        int y = 0;
    };
    auto put = [&](int y) {
        if (np < pointsSize_)
            out[np++] = QPoint(gx, y);
    };

    auto flush = [&] {
        if (gx == kOutside)
            return;
        double value = 0;
        valueAt(gFirst, value);
        const int yF = pixel(value);
        const int yTop = pixel(vMax);
        const int yBottom = pixel(vMin);
        if (yTop == yBottom) {
            put(yF);  // the whole column on one pixel
            return;
        }
        valueAt(gLast, value);
        const int yL = pixel(value);

        Pick s1{gLast, yL};
        for (std::uint32_t pos = gFirst + 1; pos <= gLast; ++pos) {
            if (!valueAt(pos, value))
                continue;
            const int y = pixel(value);
            if (y != yF) {
                s1 = {pos, y};
                break;
            }
        }
        Pick before{gFirst, yF};
        for (std::uint32_t pos = gLast; pos-- > gFirst;) {
            if (!valueAt(pos, value))
                continue;
            const int y = pixel(value);
            if (y != yL) {
                before = {pos, y};
                break;
            }
        }

        const bool middle = before.pos >= s1.pos;
        if (!middle) {  // one move: from the first row straight to the last
            put(yF);
            put(yL);
            return;
        }
        // Is the bottom row reached between the first and the last row's
        // runs? The lowest value tells, unless it sits in those runs; then
        // another sample on that row is looked for.
        bool innerBottom = pMin >= s1.pos && pMin <= before.pos;
        if (!innerBottom) {
            const double bottomTo = scaled ? YMin + (plotBottom - yBottom + 1 + 1e-3) * upp : HUGE_VAL;
            for (std::uint32_t pos = s1.pos; pos <= before.pos && !innerBottom; ++pos)
                innerBottom = valueAt(pos, value) && value <= bottomTo && pixel(value) == yBottom;
        }
        ColumnFacts want;
        want.in = s1.y > yF ? 1 : -1;
        want.out = yL > before.y ? 1 : -1;
        want.top = yTop;
        want.bottom = yBottom;
        want.innerBottom = innerBottom;

        // The shortest of a few paths through these rows with the same facts
        // (the order of the rows within the column does not change a pixel).
        const int e1 = want.in < 0 ? yTop : yBottom;
        const int e2 = want.in < 0 ? yBottom : yTop;
        const int paths[7][5] = {
            {yF, e1, yL},          {yF, e1, e2, yL},      {yF, e1, before.y, yL}, {yF, s1.y, e2, yL},
            {yF, e1, e2, e1, yL},  {yF, e1, e2, before.y, yL}, {yF, s1.y, e1, e2, yL},
        };
        const int lengths[7] = {3, 4, 4, 4, 5, 5, 5};
        for (int i = 0; i < 7; ++i) {
            // A path that misses the top or bottom row cannot do.
            bool hasTop = false, hasBottom = false;
            for (int j = 0; j < lengths[i]; ++j) {
                hasTop |= paths[i][j] == yTop;
                hasBottom |= paths[i][j] == yBottom;
            }
            if (hasTop && hasBottom && columnFacts(paths[i], lengths[i], -1) == want) {
                for (int j = 0; j < lengths[i]; ++j)
                    put(paths[i][j]);
                return;
            }
        }
        // Always right: the samples that carry the facts (first, first off
        // the first row, inner top and bottom, last before the last row, last).
        int ys[6];
        int n = 0;
        ys[n++] = yF;
        ys[n++] = s1.y;
        if (pMax >= s1.pos && pMax <= before.pos)
            ys[n++] = yTop;
        if (innerBottom)
            ys[n++] = yBottom;
        ys[n++] = before.y;
        ys[n++] = yL;
        n = pruneColumn(ys, n);
        for (int i = 0; i < n; ++i)
            put(ys[i]);
    };

    const int* columns = columns_.get();
    if (runCount_ > 0) {
        // Column by column: a tight pass over each run of samples.
        for (std::uint32_t r = 0; r < runCount_; ++r) {
            const int x = columns[2 * r + 1];
            if (x == kOutside)
                continue;
            const std::uint32_t a = std::uint32_t(columns[2 * r]);
            const std::uint32_t b = std::uint32_t(columns[2 * r + 2]);
            bool any = false;
            // Kept in registers here: the extremes change unpredictably, so
            // they are selected without branches.
            std::uint32_t first = 0, last = 0, lo = 0, hi = 0;
            double low = 0, high = 0;
            // The run's positions lie in at most two contiguous slot ranges.
            for (int part = 0; part < 2; ++part) {
                const std::uint32_t from = part == 0 ? a : std::max(a, split);
                const std::uint32_t to = part == 0 ? std::min(b, split) : b;
                if (from >= to)
                    continue;
                const std::uint32_t base = part == 0 ? first0 : first1 - split;
                const std::uint32_t end = std::min(to + base, cap);
                std::uint32_t slot = from + base;
                if (!any) {
                    for (; slot < end; ++slot) {
                        const double value = samples[slot].value;
                        if (samples[slot].valid && value == value) {
                            any = true;
                            first = last = lo = hi = slot - base;
                            low = high = value;
                            ++slot;
                            break;
                        }
                    }
                }
                for (; slot < end; ++slot) {
                    const double value = samples[slot].value;
                    if (!samples[slot].valid || value != value)
                        continue;
                    const std::uint32_t pos = slot - base;
                    const bool lower = value < low;
                    const bool higher = value > high;
                    lo = lower ? pos : lo;
                    low = lower ? value : low;
                    hi = higher ? pos : hi;
                    high = higher ? value : high;
                    last = pos;
                }
            }
            if (any) {
                gFirst = first;
                gLast = last;
                pMin = lo;
                pMax = hi;
                vMin = low;
                vMax = high;
                gx = x;
                flush();
            }
        }
        gx = kOutside;
    } else {
        std::uint32_t pos = 0;
        for (const ringmath::SlotSpan& s : v.part) {
            const std::uint32_t end = std::min(s.end, s.first + (positions - pos));
            for (std::uint32_t slot = s.first; slot < end; ++slot, ++pos) {
                const int x = columns[pos];
                if (x == kOutside || slot >= cap)
                    continue;
                const double value = samples[slot].value;
                if (!samples[slot].valid || value != value)
                    continue;
                if (x != gx) {
                    flush();
                    gx = x;
                    gFirst = gLast = pMin = pMax = pos;
                    vMin = vMax = value;
                    continue;
                }
                gLast = pos;
                if (value < vMin) {
                    vMin = value;
                    pMin = pos;
                } else if (value > vMax) {
                    vMax = value;
                    pMax = pos;
                }
            }
        }
    }
    flush();
    if (getenv("CHART_DEBUG_NP")) fprintf(stderr, "np %u\n", np);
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
