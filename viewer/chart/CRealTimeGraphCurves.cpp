// The curves of the real-time chart where a window holds more samples than
// the plot has pixel columns.
//
// Each solid thin curve sends the painter four or five points per pixel
// column instead of every sample: its first and last sample, its top and
// bottom row, and where needed a row that keeps the direction in which the
// line enters or leaves the column. Inside a column every segment of the full
// line is vertical, so the lit pixels stay those of the full line; the tests
// render both and compare them pixel for pixel.
#include "viewer/chart/CRealTimeGraph.h"
#include "viewer/chart/ColumnSearch.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
    if (np >= 2)
        Canvas()->drawPolyline(out, int(np));
}
