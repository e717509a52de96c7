// The curves of the real-time chart where a window holds more samples than
// the plot has pixel columns.
//
// Inside a pixel column every segment of the full line is vertical, so a
// column's lit pixels follow from a few facts about its samples (first and
// last row, top and bottom row, the directions in which the line leaves the
// first row and reaches the last, whether the bottom row is reached in
// between). One pass per column finds the lowest and highest value; rows are
// computed for a few samples only. On a raster device the rows every path
// through the column lights (top to bottom, the bottom one only when reached
// in between) are filled as a one-pixel-wide rectangle, and a line of two to
// four points per column keeps the directions and carries the segments from
// column to column; elsewhere (printing, scaled painters) a line of up to
// five points with the same facts is stroked instead.
//
// What a reader must not break: the lit pixels are exactly those of the full
// polyline through every sample. Qt's cosmetic stroker lights the far end of
// a one-row step and the turning row of a down-up reversal, so every change
// here must keep the tests that render both ways and compare them pixel for
// pixel (graph_render_test, column_fill_test) passing.
#include "viewer/chart/CRealTimeGraph.h"
#include "viewer/chart/ColumnSearch.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using chartdraw::firstBeyond;
using chartdraw::kOutside;

namespace {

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

bool usable(const SampleSlot& s)
{
    return s.valid && s.value == s.value;
}

// The lowest and highest value among the usable samples in slots [from, to)
// folded into low and high. Only values are compared, two at a time: a NaN
// in the first operand of min/max yields the second, so NaN never wins, and
// the rare groups with an unwritten slot go one by one.
void foldRange(const SampleSlot* s, std::uint32_t from, std::uint32_t to, double& low, double& high)
{
    std::uint32_t i = from;
#if defined(__SSE2__)
    __m128d lo0 = _mm_set1_pd(low), lo1 = lo0, hi0 = _mm_set1_pd(high), hi1 = hi0;
    for (; i + 4 <= to; i += 4) {
        if (!(s[i].valid && s[i + 1].valid && s[i + 2].valid && s[i + 3].valid)) {
            for (std::uint32_t j = i; j < i + 4; ++j)
                if (s[j].valid) {
                    const __m128d v = _mm_set1_pd(s[j].value);
                    lo0 = _mm_min_pd(v, lo0);
                    hi0 = _mm_max_pd(v, hi0);
                }
            continue;
        }
        const __m128d a = _mm_loadh_pd(_mm_load_sd(&s[i].value), &s[i + 1].value);
        const __m128d b = _mm_loadh_pd(_mm_load_sd(&s[i + 2].value), &s[i + 3].value);
        lo0 = _mm_min_pd(a, lo0);
        hi0 = _mm_max_pd(a, hi0);
        lo1 = _mm_min_pd(b, lo1);
        hi1 = _mm_max_pd(b, hi1);
    }
    lo0 = _mm_min_pd(lo0, lo1);
    hi0 = _mm_max_pd(hi0, hi1);
    low = std::min(_mm_cvtsd_f64(lo0), _mm_cvtsd_f64(_mm_unpackhi_pd(lo0, lo0)));
    high = std::max(_mm_cvtsd_f64(hi0), _mm_cvtsd_f64(_mm_unpackhi_pd(hi0, hi0)));
#endif
    for (; i < to; ++i)
        if (usable(s[i])) {
            low = std::min(low, s[i].value);
            high = std::max(high, s[i].value);
        }
}

}  // namespace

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

void CRealTimeGraph::DrawCurveByColumn(const CurveRecord& curve, const ringmath::VisibleSlots& v,
                                       std::uint32_t positions, const PixelWriter* direct)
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

    // At most five points and one rectangle per column, in buffers of their
    // own (the point buffer is sized for the samples, which may be fewer).
    const std::size_t columnsWide = std::size_t(std::max(0, layout_.plot.width())) + 3;
    if (columnPoints_.size() < 5 * columnsWide)
        columnPoints_.resize(5 * columnsWide);
    QPoint* out = columnPoints_.data();
    const std::size_t pointsSize = columnPoints_.size();
    std::size_t np = 0;
    // On a raster device at whole-pixel scale the rows that every path
    // through a column lights are filled as one rectangle per column, which
    // Qt paints far faster than it strokes the same rows twice.
    const bool fill = FillsColumns();
    if (fill && rects_.size() < columnsWide)
        rects_.resize(columnsWide);
    QRect* rects = rects_.data();
    const std::size_t rectsSize = rects_.size();
    std::size_t nr = 0;
    int gx = kOutside;
    // The positions of the lowest and highest value are looked up only when
    // a column needs them.
    constexpr std::uint32_t kUnknown = UINT32_MAX;
    std::uint32_t gFirst = 0, gLast = 0, pMin = 0, pMax = 0;
    double vMin = 0, vMax = 0;
    struct Pick {
        std::uint32_t pos = 0;
        int y = 0;
    };
    auto put = [&](int y) {
        if (np < pointsSize)
            out[np++] = QPoint(gx, y);
    };

    // The first position in [from, to] whose usable sample holds exactly
    // value, or kUnknown.
    auto firstWith = [&](double value, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t pos = from; pos <= to; ++pos) {
            const std::uint32_t slot = pos < split ? first0 + pos : first1 + (pos - split);
            if (slot < cap && samples[slot].value == value && samples[slot].valid)
                return pos;
        }
        return kUnknown;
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
        // runs? Surely when neither run is on it; otherwise the lowest value
        // tells, unless it sits in those runs; then another sample on that
        // row is looked for.
        bool innerBottom = (yF != yBottom && yL != yBottom)
                           || (pMin != kUnknown ? pMin >= s1.pos && pMin <= before.pos
                                                : firstWith(vMin, s1.pos, before.pos) != kUnknown);
        if (!innerBottom) {
            const double bottomTo = scaled ? YMin + (plotBottom - yBottom + 1 + 1e-3) * upp : HUGE_VAL;
            for (std::uint32_t pos = s1.pos; pos <= before.pos && !innerBottom; ++pos)
                innerBottom = valueAt(pos, value) && value <= bottomTo && pixel(value) == yBottom;
        }
        ColumnFacts want;
        want.in = s1.y > yF ? 1 : -1;
        want.out = yL > before.y ? 1 : -1;
        if (fill) {
            // Rows top .. bottom - 1 are lit whatever the path; the bottom
            // row only where it is reached between the first and last runs.
            // The rectangle paints those rows, so the line only has to leave
            // yF and reach yL in the same directions as the samples do,
            // without an inner point on an unlit bottom row, and without a
            // one-row step onto or off the bottom row (Qt lights the far end
            // of such a step). The fewest points that do: two, three or four.
            const int in = want.in, outDir = want.out;
            const int lowest = innerBottom ? yBottom : yBottom - 1;
            auto steps = [&](int from, int to) {
                return (from != yBottom && to != yBottom) || std::abs(to - from) >= 2;
            };
            if (yL != yF && (yL > yF ? 1 : -1) == in && in == outDir && steps(yF, yL)) {
                put(yF);
                put(yL);
            } else {
                const int near = in > 0 ? std::max(yF, yL) : std::min(yF, yL);
                int m = INT_MIN;
                for (const int c : {near + in, near + 2 * in, yF + in, yL - outDir}) {
                    if (c >= yTop && c <= lowest && c != yF && c != yL && (c > yF ? 1 : -1) == in
                        && (yL > c ? 1 : -1) == outDir && steps(yF, c) && steps(c, yL)) {
                        m = c;
                        break;
                    }
                }
                if (m != INT_MIN) {
                    put(yF);
                    put(m);
                    put(yL);
                } else {
                    int a = std::min(yF + in, lowest), b = std::min(yL - outDir, lowest);
                    if (yF == yBottom)
                        a = std::max(yTop, yBottom - 2);
                    if (yL == yBottom)
                        b = std::max(yTop, yBottom - 2);
                    put(yF);
                    if (a != yF)
                        put(a);
                    if (b != a)
                        put(b);
                    if (yL != b)
                        put(yL);
                }
            }
            if (nr < rectsSize)
                rects[nr++] = QRect(gx, yTop, 1, lowest - yTop + 1);
            return;
        }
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
        if (pMax == kUnknown)
            pMax = firstWith(vMax, gFirst, gLast);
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
            // The run's positions lie in at most two contiguous slot ranges:
            // [from[k], to[k]) at slot offset base[k].
            std::uint32_t from[2], to[2], base[2];
            for (int part = 0; part < 2; ++part) {
                base[part] = part == 0 ? first0 : first1 - split;  // wraps: slot = pos + base
                from[part] = part == 0 ? a : std::max(a, split);
                to[part] = part == 0 ? std::min(b, split) : b;
                // Slots past the curve's array are not read.
                const std::int64_t slotEnd = std::int64_t(to[part]) + (part == 0 ? std::int64_t(first0)
                                                                                 : std::int64_t(first1) - split);
                if (slotEnd > std::int64_t(cap))
                    to[part] = std::uint32_t(std::max<std::int64_t>(0, std::int64_t(to[part]) - (slotEnd - cap)));
                to[part] = std::max(to[part], from[part]);
            }
            bool any = false;
            std::uint32_t first = 0, last = 0;
            for (int part = 0; part < 2 && !any; ++part)
                for (std::uint32_t pos = from[part]; pos < to[part]; ++pos)
                    if (usable(samples[pos + base[part]])) {
                        first = pos;
                        any = true;
                        break;
                    }
            if (!any)
                continue;
            bool found = false;
            for (int part = 1; part >= 0 && !found; --part)
                for (std::uint32_t pos = to[part]; pos-- > from[part];)
                    if (usable(samples[pos + base[part]])) {
                        last = pos;
                        found = true;
                        break;
                    }
            double low = HUGE_VAL, high = -HUGE_VAL;
            for (int part = 0; part < 2; ++part) {
                const std::uint32_t lo = std::max(from[part], first), hi = std::min(to[part], last + 1);
                if (lo < hi)
                    foldRange(samples, lo + base[part], hi + base[part], low, high);
            }
            if (high > YMax)
                MarkPinned(x, true);
            if (low < YMin)
                MarkPinned(x, false);
            {
                gFirst = first;
                gLast = last;
                pMin = pMax = kUnknown;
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
                if (value > YMax)
                    MarkPinned(x, true);
                else if (value < YMin)
                    MarkPinned(x, false);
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
    QPainter* dc = Canvas();
    const QRgb colour = direct ? PixelWriter::colourOf(dc->pen()) : 0;
    if (nr > 0 && direct) {
        direct->fillRects(rects, int(nr), colour);
    } else if (nr > 0) {
        const QPen pen = dc->pen();
        const QBrush brush = dc->brush();
        dc->setPen(Qt::NoPen);
        dc->setBrush(pen.color());
        dc->drawRects(rects, int(nr));
        dc->setBrush(brush);
        dc->setPen(pen);
    }
    if (np >= 2 && (!direct || !direct->polyline(out, int(np), colour)))
        dc->drawPolyline(out, int(np));
}

bool CRealTimeGraph::FillsColumns()
{
    // Rectangles and cosmetic lines meet pixel for pixel only unscaled,
    // without antialiasing, and where painting a pixel twice changes nothing.
    QPainter* dc = Canvas();
    const QPaintEngine* engine = dc->paintEngine();
    const QTransform t = dc->deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster && t.type() <= QTransform::TxTranslate
           && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())
           && !dc->testRenderHint(QPainter::Antialiasing) && dc->opacity() == 1.0
           && dc->compositionMode() == QPainter::CompositionMode_SourceOver && dc->pen().color().alpha() == 255
           && dc->pen().style() == Qt::SolidLine && dc->pen().isCosmetic() && dc->pen().widthF() <= 1.0;
}
