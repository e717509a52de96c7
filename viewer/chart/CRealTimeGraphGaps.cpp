// The curves of the real-time chart where readings are missing, and the
// marks of values beyond a curve's axis. A missing reading (AddGap) leaves
// an empty slot flagged in a ring of its own; while any is stored, each run
// of readings between them is drawn as a curve of its own, by the same two
// ways as a whole window (every point, or column by column), so no line
// crosses the time in which none came.
#include "viewer/chart/CRealTimeGraph.h"

#include <algorithm>

namespace {

// Positions [from, to) of the visible slots v, as slots.
ringmath::VisibleSlots subSlots(const ringmath::VisibleSlots& v, std::uint32_t from, std::uint32_t to)
{
    ringmath::VisibleSlots r;
    const std::uint32_t split = v.part[0].size();
    int k = 0;
    if (from < split) {
        r.part[k++] = {v.part[0].first + from, v.part[0].first + std::min(to, split)};
    }
    if (to > split) {
        const std::uint32_t a = std::max(from, split) - split, b = to - split;
        r.part[k] = {v.part[1].first + a, v.part[1].first + b};
    }
    return r;
}

}  // namespace

void CRealTimeGraph::DrawCurvesWithGaps(const ringmath::VisibleSlots& v, std::uint32_t positions)
{
    // Each run of readings between missing ones is a curve of its own, so
    // no line crosses the time in which none came.
    const std::uint32_t split = v.part[0].size();
    auto isGap = [&](std::uint32_t pos) {
        const std::uint32_t slot = pos < split ? v.part[0].first + pos : v.part[1].first + (pos - split);
        return slot < ringSize_ && gaps_[slot] != 0;
    };
    QPainter* dc = Canvas();
    for (const CurveRecord& curve : curves_) {
        if (!curve.samples)
            continue;
        const QPen pen = MakePen(curve.penStyle, curve.penWidth, curve.colour);
        dc->setPen(pen);
        pinned_.clear();
        anyPinned_[0] = anyPinned_[1] = false;
        std::uint32_t pos = 0;
        while (pos < positions) {
            while (pos < positions && isGap(pos))
                ++pos;
            const std::uint32_t from = pos;
            while (pos < positions && !isGap(pos))
                ++pos;
            if (pos > from)
                DrawCurveSpan(curve, subSlots(v, from, pos), from, pos);
        }
        if (!pinned_.empty())
            DrawPinnedMarks(curve.colour);
    }
}

void CRealTimeGraph::DrawCurveSpan(const CurveRecord& curve, const ringmath::VisibleSlots& span, std::uint32_t from,
                                   std::uint32_t to)
{
    QPainter* dc = Canvas();
    const QPen pen = dc->pen();
    const PixelWriter* direct = Direct() && PixelWriter::plainPen(pen) ? Direct() : nullptr;
    const std::uint32_t n = to - from;
    const bool reduce = !DrawEveryPoint && n > 2 * (std::uint64_t(std::max(0, layout_.plot.width())) + 1);
    if (!reduce || curve.penStyle != kPenSolid || curve.penWidth > 1) {
        DrawCurveEveryPoint(curve, span, direct);
        return;
    }
    MapColumns(span, n);
    DrawCurveByColumn(curve, span, n, direct);
}

void CRealTimeGraph::MarkPinned(int x, bool above)
{
    const int k = above ? 1 : 0;
    const int spacing = 3 * std::max(3, layout_.baseSize / 80);
    if (anyPinned_[k] && x - lastPinnedX_[k] < spacing)
        return;
    anyPinned_[k] = true;
    lastPinnedX_[k] = x;
    pinned_.push_back(QPoint(x, k));
}

void CRealTimeGraph::DrawPinnedMarks(GraphColour colour)
{
    // A small triangle on the edge, pointing out of the plot: the curve's
    // values there lie beyond its axis range and the line only runs along
    // the edge.
    QPainter* dc = Canvas();
    const GraphRect& p = layout_.plot;
    const int a = std::max(3, layout_.baseSize / 80);
    const QPen pen = dc->pen();
    const QBrush brush = dc->brush();
    dc->setPen(Qt::NoPen);
    dc->setBrush(toQColor(colour));
    for (const QPoint& mark : pinned_) {
        const int x = std::clamp(mark.x(), p.left + a, std::max(p.left + a, p.right - a));
        const int edge = mark.y() ? p.top : p.bottom;
        const int inner = mark.y() ? p.top + a + 1 : p.bottom - a - 1;
        const QPoint triangle[3] = {{x, edge}, {x - a, inner}, {x + a, inner}};
        dc->drawPolygon(triangle, 3);
    }
    dc->setBrush(brush);
    dc->setPen(pen);
}
