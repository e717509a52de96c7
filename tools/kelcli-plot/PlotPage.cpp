#include "tools/kelcli-plot/PlotPage.h"

#include "viewer/chart/CRealTimeGraph.h"
#include "viewer/chart/RingMath.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

int headingHeight(int pageHeight)
{
    return std::clamp(pageHeight / 10, 24, 160);
}

namespace {

// One row of legend entries: a stroke in the curve's colour, then
// "Name [unit]  range", spread evenly over the width; the text shrinks to fit.
void drawLegend(const CRealTimeGraph& g, QPainter& painter, const QRect& row)
{
    const int n = g.GetCurveCount();
    if (n == 0)
        return;
    const int cell = row.width() / n;
    const int stroke = std::max(8, row.height());
    const int room = cell - stroke - 12;
    QStringList texts;
    for (int i = 0; i < n; ++i) {
        const CurveRecord* c = g.GetCurve(i);
        texts.append(QStringLiteral("%1 [%2]  %3").arg(c->name, c->unit, c->rangeText));
    }
    // One size for every entry, the largest at which all fit; measured as
    // drawn (elision lays the text out as drawing does).
    QFont font = painter.font();
    font.setPixelSize(std::max(8, row.height() * 2 / 3));
    const auto allFit = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString& t) { return metrics.elidedText(t, Qt::ElideMiddle, room) == t; });
    };
    while (font.pixelSize() > 8 && !allFit())
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    for (int i = 0; i < n; ++i) {
        const int x = row.left() + i * cell + 4;
        painter.setPen(QPen(toQColor(g.GetCurve(i)->colour), std::max(2, row.height() / 6)));
        painter.drawLine(x, row.center().y(), x + stroke, row.center().y());
        painter.setPen(Qt::black);
        // On a very narrow picture an entry is shortened visibly, not cut.
        painter.drawText(QRect(x + stroke + 4, row.top(), cell - stroke - 8, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(texts[i], Qt::ElideMiddle, room));
    }
}

// Decimals that show every labelled value of a scale with this step exactly
// (up to three): 30 reads 30, 0.25 reads 0.25.
int decimalsFor(double step)
{
    int d = 0;
    for (double scaled = step; d < 3 && std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, scaled); scaled *= 10)
        ++d;
    return d;
}

// The value scales at the right of the plot: the chart's ticks, then one
// column of labels per curve, each as wide as its widest label, side by side
// and inside the page (the font shrinks until they fit).
void drawScales(const CRealTimeGraph& g, QPainter& painter, const GraphRect& page)
{
    const graphmath::Layout& l = g.GetLayout();
    const GraphRect& p = l.plot;
    const int m = l.rightUnit;
    const int ticks = g.ScaleTicks > 0 ? g.ScaleTicks : 50;
    const int major = std::max(1, ticks / 10);
    const auto rowY = [&](int k) { return graphmath::truncToInt(p.top + double(p.height()) * k / ticks); };

    painter.setPen(QPen(toQColor(g.AxisColour), 0));
    for (int k = 1; k < ticks; ++k)
        painter.drawLine(p.right, rowY(k), p.right + (k % major == 0 ? m / 10 : m / 20), rowY(k));

    std::vector<QStringList> columns;
    for (int j = 0; j < g.GetCurveCount(); ++j) {
        const CurveRecord* c = g.GetCurve(j);
        const double span = c->axisMax - c->axisMin;
        const int decimals = decimalsFor(span * major / ticks);
        QStringList labels;
        for (int k = 0; k <= ticks; k += major) {
            double value = c->axisMax - k * span / ticks;
            if (std::abs(value) < std::abs(span) * 1e-9)
                value = 0;  // no "-0"
            labels.append(QString::number(value, 'f', decimals));
        }
        columns.push_back(labels);
    }
    QFont font = painter.font();
    font.setWeight(QFont::Medium);
    font.setPixelSize(graphmath::fontPixelSize(l.baseSize, 25));
    const int left = p.right + m / 6;
    std::vector<int> widths;
    for (;;) {
        const QFontMetrics metrics(font);
        widths.clear();
        int total = 0;
        for (const QStringList& labels : columns) {
            int w = 0;
            for (const QString& text : labels)
                w = std::max(w, metrics.horizontalAdvance(text));
            widths.push_back(w);
            total += w + metrics.averageCharWidth();
        }
        if (left + total <= page.right || font.pixelSize() <= 6)
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    const int height = QFontMetrics(font).height();
    const int gap = QFontMetrics(font).averageCharWidth();
    int x = left;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        painter.setPen(toQColor(g.GetCurve(int(j))->colour));
        for (int i = 0; i < columns[j].size(); ++i)
            painter.drawText(QRect(x, rowY(i * major) - height / 2, widths[j], height), Qt::AlignRight | Qt::AlignVCenter,
                             columns[j][i]);
        x += widths[j] + gap;
    }
}

// The curves of the window, each a line through its samples that breaks
// where the log has a gap (a sample without value) instead of joining
// across it, as the chart's own curves do not. Values outside the plot stand
// at its edge, as there.
void drawCurves(const CRealTimeGraph& g, QPainter& painter)
{
    const GraphRect& p = g.PlotRect();
    const ringmath::VisibleSlots visible = ringmath::visibleSlots(g.GetRingState());
    std::vector<QPoint> line;
    const auto flush = [&] {
        if (line.size() >= 2)
            painter.drawPolyline(line.data(), int(line.size()));
        else if (line.size() == 1)
            painter.drawPoint(line.front());
        line.clear();
    };
    for (int j = 0; j < g.GetCurveCount(); ++j) {
        const CurveRecord* c = g.GetCurve(j);
        if (!c->samples)
            continue;
        const Qt::PenStyle style = c->penStyle == kPenDashed ? Qt::DashLine : c->penStyle == kPenDotted ? Qt::DotLine : Qt::SolidLine;
        painter.setPen(QPen(toQColor(c->colour), c->penWidth, style));
        for (const ringmath::SlotSpan& span : visible.part) {
            for (std::uint32_t slot = span.first; slot < span.end && slot < c->capacity; ++slot) {
                const SampleSlot& sample = c->samples[slot];
                if (!sample.valid || std::isnan(sample.value)) {
                    flush();
                    continue;
                }
                const int x = g.MapX(double(g.TimeStampAt(slot)));
                if (x < p.left || x > p.right)
                    continue;
                const QPoint point(x, g.MapY(sample.value));
                // Many samples on one pixel: only the ones that move the line.
                if (line.size() >= 2 && line.back().x() == x && line[line.size() - 2].x() == x
                    && ((line[line.size() - 2].y() <= line.back().y()) == (line.back().y() <= point.y())))
                    line.back() = point;
                else if (line.empty() || line.back() != point)
                    line.push_back(point);
            }
        }
        flush();
    }
}

// "Time" before the first time label, in the margin left of the plot, where
// neither the labels (the first may stand centred on the plot's left edge)
// nor the read-out below them reach; its font shrinks to fit the margin.
void drawTimeTitle(const CRealTimeGraph& g, QPainter& painter)
{
    const graphmath::Layout& l = g.GetLayout();
    QFont labelFont = painter.font();
    labelFont.setWeight(QFont::Medium);
    labelFont.setPixelSize(graphmath::fontPixelSize(l.baseSize, 25));
    const int halfLabel = QFontMetrics(labelFont).horizontalAdvance(QStringLiteral("00:00:00")) / 2;
    const int gap = QFontMetrics(labelFont).averageCharWidth();
    const QRect room(l.chart.left, l.plot.bottom + l.bottomMargin / 5, l.plot.left - halfLabel - gap - l.chart.left,
                     QFontMetrics(labelFont).height());
    QFont font = labelFont;
    font.setBold(true);
    const QString title = QStringLiteral("Time");
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(title) > room.width())
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.setPen(toQColor(g.TitleColour));
    painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter, title);
}

}  // namespace

void paintPlotPage(CRealTimeGraph& g, const PlotHeading& heading, QPainter& painter, const GraphRect& page,
                   bool printing)
{
    const int band = headingHeight(page.height());
    const GraphRect chart{page.left, page.top + band, page.right, page.bottom};
    if (printing)
        g.BeginPrint(painter, chart);
    g.BeginDraw(painter);
    g.Layout(chart);
    g.DrawFrame();
    g.DrawGrid();
    // The chart draws straight onto this painter (no buffer), so the curves
    // drawn here lie under the cursor, as the chart's own would.
    drawCurves(g, painter);
    g.DrawCursor();
    g.EndDraw(painter);

    // Drawn here rather than by the chart: the value scales and the time
    // axis title, which the viewer's layout lets overlap on a small picture.
    painter.save();
    drawScales(g, painter, page);
    drawTimeTitle(g, painter);
    painter.restore();

    painter.save();
    painter.fillRect(QRect(page.left, page.top, page.width(), band), Qt::white);
    const QRect title(page.left + 4, page.top, page.width() - 8, band / 2);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, title.height() * 2 / 3));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter, heading.title);
    drawLegend(g, painter, QRect(page.left + 4, page.top + band / 2, page.width() - 8, band - band / 2));
    painter.restore();
}
