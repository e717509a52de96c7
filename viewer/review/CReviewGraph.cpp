/*
 * Draws a recording's chart between BeginDraw and EndDraw: selection band, frame, grid, scales,
 * title, traces, cursor and read-outs, in that order. Each trace turns one Column per plot pixel
 * into, for every shown curve, a join from the previous column and a vertical line over the
 * column's spread. The time axis picks a label step from the ms per pixel and places labels on
 * local clock multiples, day midnights or month starts. ScaleColumns measures the value labels
 * DrawScales writes, and ScalesExtent caches that width.
 */
#include "viewer/review/CReviewGraph.h"

#include <QDateTime>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace kel::review {
namespace {

// The chart's common plotting scale, as the live chart's.
constexpr double kPlotMin = 0.0;
// Readings are mapped onto 0..300 before MapY, the range the constructor and the plot widget give
// the y axis.
constexpr double kPlotMax = 300.0;
constexpr qint64 kDayMs = 86400000;
// Label steps: seconds to hours, then days, then a month and three months.
constexpr qint64 kSteps[] = {1000,    2000,    5000,     10000,    15000,    30000,     60000,     120000,
                             300000,  600000,  900000,   1800000,  3600000,  7200000,   10800000,  21600000,
                             43200000, kDayMs, 2 * kDayMs, 7 * kDayMs, 14 * kDayMs, 28 * kDayMs, 91 * kDayMs};
// LabelStepMs takes the first step at least this many pixels wide.
constexpr int kLabelSpacing = 90;  // pixels between time labels at least

qint64 localMidnightMs(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

// Moves each channel two thirds of the way to 255, e.g. 0 becomes 170 and 150 becomes 220; bits
// above the third byte are dropped.
GraphColour paler(GraphColour c)
{
    auto mix = [](GraphColour v) { return (v + 255u * 2u) / 3u; };
    return mix(c & 0xFFu) | (mix((c >> 8) & 0xFFu) << 8) | (mix((c >> 16) & 0xFFu) << 16);
}

}  // namespace

QString clockLabel(qint64 ms, qint64 stepMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    if (stepMs >= kDayMs)
        return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(stepMs < 60000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString spanText(qint64 ms)
{
    if (ms < 60000)
        return QString::number(double(ms) / 1000.0, 'f', 3) + QStringLiteral(" s");
    const qint64 s = ms / 1000;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(s / 3600 % 24, 2, 10, QLatin1Char('0'))
                              .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 86400 ? QStringLiteral("%1 d %2").arg(s / 86400).arg(clock) : clock;
}

CReviewGraph::CReviewGraph()
{
    YMin = kPlotMin;
    YMax = kPlotMax;
}

bool CReviewGraph::SetRange(double xMin, double yMin, double xMax, double yMax)
{
    // The negated tests also reject NaN bounds; a refused range leaves the old one and the layout
    // untouched.
    if (!(xMax > xMin) || !(yMax > yMin))
        return false;
    XMin = xMin;
    XMax = xMax;
    YMin = yMin;
    YMax = yMax;
    Layout(layout_.chart);
    return true;
}

// Example: at 100 ms per pixel, 5 s spans 50 pixels and 10 s spans 100, so the step is 10 s; past
// the last step the widest, three months, is used.
qint64 CReviewGraph::LabelStepMs(double msPerPixel)
{
    for (const qint64 step : kSteps)
        if (double(step) / msPerPixel >= kLabelSpacing)
            return step;
    return kSteps[std::size(kSteps) - 1];
}

void CReviewGraph::DrawXAxis()
{
    QPainter* dc = Canvas();
    if (!dc || !(XUnitsPerPixel > 0))
        return;
    const GraphRect& p = layout_.plot;
    const int bm = layout_.bottomMargin;
    const qint64 step = LabelStepMs(XUnitsPerPixel);
    const qint64 from = qint64(XMin), to = qint64(XMax);
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(from).date();
    // Dates are written under labels only when the first and last instants fall on different local
    // days.
    const bool spansMidnight = QDateTime::fromMSecsSinceEpoch(to).date() != firstDay;
    SelectFont(25, 500, AxisTextColour);
    const QPen axisPen = MakePen(0, 0, AxisColour);
    QDate datedDay;  // the day whose date is already written under a label
    // Where the last date written ends: a date that would run into it waits
    // for the day's next label.
    int datedRight = std::numeric_limits<int>::min() / 2;
    const int space = TextExtent(QStringLiteral(" ")).width();
    auto label = [&](qint64 t) {
        const int x = XOf(t);
        if (x <= p.left || x >= p.right)
            return;
        dc->setPen(axisPen);
        Line(x, p.bottom, x, p.bottom + bm / 7);
        dc->setPen(toQColor(AxisTextColour));
        SetTextAlignment(1, 0);
        DrawText(x, p.bottom + bm / 5, 0.0, clockLabel(t, step));
        const QDate day = QDateTime::fromMSecsSinceEpoch(t).date();
        // Once per day, and only for steps under a day, whose labels carry no date.
        if (spansMidnight && step < kDayMs && day != datedDay) {
            const QString date = day.toString(Qt::ISODate);
            const int half = TextExtent(date).width() / 2;
            // A date centred under this label must start a space right of the last one.
            if (x - half >= datedRight + space) {
                DrawText(x, p.bottom + bm / 5 + bm / 5, 0.0, date);
                datedDay = day;
                datedRight = x + half;
            }
        }
    };
    // Labels the local midnights of `d` and the days `next` steps on to,
    // within the view (at most 400 of them).
    auto labelMidnights = [&](QDate d, auto next) {
        // Each call of next advances d; the 400 cap bounds the loop however wide the view.
        for (int n = 0; n < 400; ++n, d = next(d)) {
            const qint64 t = localMidnightMs(d);
            if (t > to)
                break;
            if (t >= from)
                label(t);
        }
    };
    if (step >= 28 * kDayMs) {
        // Months (a quarter of a year for the widest views), from their first day.
        const int months = step >= 91 * kDayMs ? 3 : 1;
        // From 1 January of the first day's year, step to the last period start at or before the
        // view's left edge.
        QDate d(firstDay.year(), 1, 1);
        while (localMidnightMs(d.addMonths(months)) <= from)
            d = d.addMonths(months);
        labelMidnights(d, [months](QDate at) { return at.addMonths(months); });
        return;
    }
    if (step >= kDayMs) {
        // Whole days from local midnight, so the labels stay on midnight across clock changes.
        const qint64 days = step / kDayMs;
        QDate d = firstDay;
        // Aligns to Julian day numbers divisible by the step, so labels stay put as the view pans:
        // 7-day steps from a day numbered 3 mod 7 move on 4 days.
        d = d.addDays((days - d.toJulianDay() % days) % days);
        labelMidnights(d, [days](QDate at) { return at.addDays(days); });
        return;
    }
    // Multiples of the step on the local clock, counted from each local midnight.
    QDate day = firstDay;
    for (int guard = 0; guard < 400; ++guard, day = day.addDays(1)) {
        const qint64 midnight = localMidnightMs(day), next = localMidnightMs(day.addDays(1));
        if (midnight > to)
            break;
        // First multiple of the step since midnight at or after from: step 15 min, from 20 min
        // past midnight gives 00:30; a view starting before this midnight starts at it.
        qint64 t = midnight + std::max<qint64>(0, (from - midnight + step - 1) / step) * step;
        // Counting stops at the next midnight and restarts from it, so days of 23 or 25 hours keep
        // their labels on round clock times.
        for (; t < next && t <= to; t += step)
            label(t);
    }
}

void CReviewGraph::DrawGrid()
{
    QPainter* dc = Canvas();
    if (!dc)
        return;
    dc->setPen(MakePen(2, 0, GridColour));
    const GraphRect& p = layout_.plot;
    LineBatch batch(dc, Direct());
    // Ten rows unless set; rows - 1 lines between them, one pixel in from the frame's sides.
    const int rows = GridRows > 0 ? GridRows : 10;
    for (int j = 1; j < rows; ++j) {
        const int y = p.top + graphmath::truncToInt(double(j) * p.height() / rows);
        batch.Add(p.left + 1, y, p.right - 1, y);
    }
}

void CReviewGraph::DrawScales()
{
    QPainter* dc = Canvas();
    const GraphRect& p = layout_.plot;
    const int m = layout_.rightUnit;
    // Default 50 ticks, every tenth of them (five) major, with a longer mark and a label.
    const int ticks = ScaleTicks > 0 ? ScaleTicks : 50;
    const int major = std::max(1, ticks / 10);
    dc->setPen(MakePen(0, 0, AxisColour));
    {
        LineBatch lines(dc, Direct());
        for (int k = 1; k < ticks; ++k) {
            const int y = graphmath::truncToInt(p.top + double(p.height()) * k / ticks);
            lines.Add(p.right, y, p.right + (k % major == 0 ? m / 10 : m / 20), y);
        }
    }
    // Fills scaleLefts_ with one left edge per shown curve, in curves_ order, as j below reads
    // them.
    ScaleColumns(graphmath::fontPixelSize(layout_.baseSize, 25), p.right, &scaleLefts_);
    QString text;
    size_t j = 0;
    for (const ReviewCurve& curve : curves_) {
        if (!curve.shown)
            continue;
        const int left = scaleLefts_[j++];
        SelectFont(25, 500, curve.colour);
        SetTextAlignment(0, 1);
        dc->setPen(toQColor(curve.colour));
        for (int k = 0; k <= ticks; k += major) {
            const int y = graphmath::truncToInt(p.top + double(p.height()) * k / ticks);
            // Labels run from axisMax at the top down to axisMin: axis 0..20, 50 ticks, k 5 gives
            // 18.
            FormatLabel(ValuePrecision, text, float(curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks));
            DrawText(left, y, 0.0, text);
        }
        SetTextAlignment(0, 2);
        DrawText(left, p.top - layout_.topMargin / 4, 0.0, curve.unit);
    }
}

int CReviewGraph::ScaleColumns(int labelPixelSize, int plotRight, std::vector<int>* lefts) const
{
    // Each shown curve's widest label or unit at this size; the columns are
    // 30 pixels apart where that and a space fit, further where not, as the
    // live chart's are, so no two scales' labels run into each other.
    const QFontMetrics fm(ElementFont(labelPixelSize, 500));
    // Uses the same ticks and label text as DrawScales, so the measured widths fit what is drawn.
    const int ticks = ScaleTicks > 0 ? ScaleTicks : 50;
    const int major = std::max(1, ticks / 10);
    std::vector<int> widest;
    QString text;
    for (const ReviewCurve& curve : curves_) {
        if (!curve.shown)
            continue;
        int w = fm.horizontalAdvance(curve.unit);
        for (int k = 0; k <= ticks; k += major) {
            FormatLabel(ValuePrecision, text, float(curve.axisMax - k * (curve.axisMax - curve.axisMin) / ticks));
            w = std::max(w, fm.horizontalAdvance(text));
        }
        widest.push_back(w);
    }
    if (lefts)
        lefts->resize(widest.size());
    if (widest.empty())
        return 0;
    return graphmath::scaleColumns(plotRight, layout_.rightUnit, widest.data(), int(widest.size()),
                                   fm.horizontalAdvance(QLatin1Char(' ')), lefts ? lefts->data() : nullptr);
}

int CReviewGraph::ScalesExtent(int labelPixelSize)
{
    // Cached per label size and right unit; SetCurves sets extentPixelSize_ to -1 so new curves
    // are measured again.
    if (labelPixelSize == extentPixelSize_ && layout_.rightUnit == extentRightUnit_)
        return extent_;
    // Laid out from x 0, the returned right end is the width itself.
    extent_ = ScaleColumns(labelPixelSize, 0, nullptr);
    extentPixelSize_ = labelPixelSize;
    extentRightUnit_ = layout_.rightUnit;
    return extent_;
}

int CReviewGraph::MapValue(const ReviewCurve& curve, float value) const
{
    const double span = curve.axisMax - curve.axisMin;
    // The reading is first converted with inUnit, then mapped onto 0..300; a zero-width axis maps
    // every value to 0.
    const double y = span != 0 ? (curve.inUnit(value) - curve.axisMin) / span * (kPlotMax - kPlotMin) + kPlotMin : 0;
    return MapY(y);
}

void CReviewGraph::DrawTrace(const Trace& trace)
{
    QPainter* dc = Canvas();
    const GraphRect& p = layout_.plot;
    const std::vector<Column>& columns = *trace.columns;
    for (const ReviewCurve& curve : curves_) {
        if (!curve.shown)
            continue;
        const int k = curve.quantity;
        const QPen pen = MakePen(0, 0, trace.pale ? paler(curve.colour) : curve.colour);
        dc->setPen(pen);
        // Direct drawing is passed on only when the pen is one PixelWriter can store, otherwise
        // null.
        LineBatch lines(dc, Direct() && PixelWriter::plainPen(pen) ? Direct() : nullptr);
        int prevX = -1, prevY = 0;
        qint64 prevMs = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& col = columns[c];
            // A column without readings of this quantity is skipped without resetting prev, so the
            // next join spans it if the time gap allows.
            if (col.count[k] == 0)
                continue;
            // One column per plot pixel, the first at the plot's left edge.
            const int x = p.left + int(c);
            const int lo = MapValue(curve, col.min[k]), hi = MapValue(curve, col.max[k]);
            const int first = MapValue(curve, col.first[k]), last = MapValue(curve, col.last[k]);
            // From the last reading before, unless a gap lies between.
            if (prevX >= 0 && col.firstMs - prevMs <= trace.gapMs)
                lines.Add(prevX, prevY, x, first);
            // The column's spread (a line's end pixel is not drawn: one more).
            lines.Add(x, std::min(lo, hi), x, std::max(lo, hi) + 1);
            prevX = x;
            prevY = last;
            prevMs = col.lastMs;
        }
    }
}

void CReviewGraph::DrawReadouts(std::optional<qint64> cursorMs)
{
    SelectFont(20, 600, 0x000000);
    const GraphRect& p = layout_.plot;
    const int y = layout_.chart.bottom - (Printing ? 5 * PrintScale : 5) - 1;
    Canvas()->setPen(Qt::black);
    if (cursorMs) {
        SetTextAlignment(0, 2);
        DrawText(p.left, y, 0.0,
                 QStringLiteral("Cursor time (%1)")
                     .arg(QDateTime::fromMSecsSinceEpoch(*cursorMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    SetTextAlignment(2, 2);
    DrawText(p.right, y, 0.0, QStringLiteral("Shown (%1)").arg(spanText(qint64(XMax - XMin))));
}

void CReviewGraph::Draw(QPainter& device, const std::vector<Trace>& traces, std::optional<qint64> cursorMs,
                        std::optional<std::pair<qint64, qint64>> selection, const QString& title)
{
    BeginDraw(device);
    QPainter* dc = Canvas();
    const GraphRect& p = layout_.plot;
    // Drawn first so the frame, grid and traces lie over it; ends clamped to the plot, one pixel
    // wide at least.
    if (selection && p.width() > 0) {
        const int a = std::clamp(XOf(selection->first), p.left, p.right);
        const int b = std::clamp(XOf(selection->second), p.left, p.right);
        dc->fillRect(QRect(std::min(a, b), p.top, std::abs(b - a) + 1, p.height()), QColor(0xD8, 0xE8, 0xFF));
    }
    DrawFrame();
    DrawGrid();
    DrawScales();
    if (!title.isEmpty())
        DrawXTitle(title, false);
    // The columns lie inside the plot and MapY keeps the values there: no clip needed.
    for (const Trace& trace : traces)
        if (trace.columns)
            DrawTrace(trace);
    if (cursorMs) {
        const int x = XOf(*cursorMs);
        // Only strictly inside the frame, and one pixel short of its top and bottom.
        if (x > p.left && x < p.right) {
            dc->setPen(MakePen(0, 0, 0x000000));
            Line(x, p.top + 1, x, p.bottom - 1);
        }
    }
    DrawReadouts(cursorMs);
    EndDraw(device);
}

}  // namespace kel::review
