/*
 * Holds the shown window from_..to_ over a log index and turns wheel, mouse and keys into changes
 * of it, each through SetView, which clamps it to the recording, passes it to the graph and
 * repaints. While following_ is set, new data refits the view to the whole recording; zooming,
 * panning or jumping clears it. Each paint asks the index for one column per plot pixel per shown
 * set and hands them to CReviewGraph::Draw.
 */
#include "viewer/review/CReviewPlot.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kel::review {
namespace {

constexpr qint64 kNarrowestMs = 1000;  // the narrowest view: a second
constexpr double kKeyZoom = 0.5;
constexpr double kKeyPan = 0.1;  // of the shown span per arrow key
// Pixels the pointer must move sideways before a press counts as a drag rather than a click.
constexpr int kDragThreshold = 3;

}  // namespace

CReviewPlot::CReviewPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewPlot"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 120);
    // The chart paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    graph_.Layout(rect());
}

void CReviewPlot::SetIndex(const LogIndex* index)
{
    index_ = index;
    primary_ = 0;
    // A new index is followed, so DataChanged below fits the view to it.
    following_ = true;
    cursor_.reset();
    selection_.reset();
    DataChanged();
}

void CReviewPlot::SetSets(int primary, bool overlay)
{
    primary_ = primary;
    overlay_ = overlay;
    update();
}

void CReviewPlot::SetCurves(std::vector<ReviewCurve> curves)
{
    graph_.SetCurves(std::move(curves));
    update();
}

void CReviewPlot::SetTitle(const QString& title)
{
    title_ = title;
    update();
}

void CReviewPlot::DataChanged()
{
    // Following: refit to the whole recording; otherwise the view stays and only repaints.
    if (following_)
        ShowAll();
    else
        update();
}

std::optional<std::pair<qint64, qint64>> CReviewPlot::Extent() const
{
    std::optional<std::pair<qint64, qint64>> extent;
    if (!index_)
        return extent;
    for (int s = 0; s < index_->setCount(); ++s) {
        // Only the primary set counts unless overlaid; sets with no summaries are left out, and
        // none leaves the result empty.
        if ((s != primary_ && !overlay_) || index_->set(s).pyramid.empty())
            continue;
        const Summary& whole = index_->set(s).pyramid.whole();
        if (!extent)
            extent = std::make_pair(whole.firstMs, whole.lastMs);
        extent->first = std::min(extent->first, whole.firstMs);
        extent->second = std::max(extent->second, whole.lastMs);
    }
    return extent;
}

void CReviewPlot::SetView(qint64 from, qint64 to)
{
    // At least one second wide; with a recording, at most its length plus 2% and a second, e.g.
    // 100 s allows 103 s.
    qint64 span = std::max(to - from, kNarrowestMs);
    if (const auto extent = Extent()) {
        // No wider than the recording (with a little room), and never off it.
        const qint64 whole = std::max(extent->second - extent->first, kNarrowestMs);
        span = std::min(span, whole + whole / 50 + 1000);
        // Keeps the window's middle between the first and last reading; max keeps the bounds
        // ordered for clamp.
        from = std::clamp(from, extent->first - span / 2, std::max(extent->first - span / 2, extent->second - span / 2));
    }
    from_ = from;
    to_ = from + span;
    graph_.SetRange(double(from_), 0.0, double(to_), 300.0);
    update();
    emit viewChanged();
}

void CReviewPlot::ShowAll()
{
    following_ = true;
    if (const auto extent = Extent()) {
        const qint64 whole = std::max(extent->second - extent->first, kNarrowestMs);
        // A 1% margin plus half a second each side: a one-hour recording gets 36.5 s.
        SetView(extent->first - whole / 100 - 500, extent->second + whole / 100 + 500);
    } else {
        update();
    }
}

void CReviewPlot::ZoomAt(double factor, qint64 aboutMs)
{
    following_ = false;
    const double span = double(to_ - from_);
    // Keeps aboutMs at the same fraction of the window: view 0..10000, about 2500, factor 0.5
    // gives 1250..6250, 2500 still a quarter in.
    const double left = double(aboutMs - from_) / span;
    const double next = std::max(span * factor, double(kNarrowestMs));
    const qint64 from = aboutMs - qint64(std::llround(left * next));
    SetView(from, from + qint64(std::llround(next)));
}

void CReviewPlot::PanBy(double fraction)
{
    following_ = false;
    const qint64 shift = qint64(std::llround(double(to_ - from_) * fraction));
    SetView(from_ + shift, to_ + shift);
}

void CReviewPlot::GoHome()
{
    following_ = false;
    // Same width, starting 1% of it before the first reading.
    if (const auto extent = Extent())
        SetView(extent->first - (to_ - from_) / 100, extent->first - (to_ - from_) / 100 + (to_ - from_));
}

void CReviewPlot::GoEnd()
{
    following_ = false;
    // Same width, ending 1% of it after the last reading.
    if (const auto extent = Extent())
        SetView(extent->second + (to_ - from_) / 100 - (to_ - from_), extent->second + (to_ - from_) / 100);
}

void CReviewPlot::SetCursor(qint64 ms)
{
    cursor_ = ms;
    update();
    emit cursorMoved(ms);
}

void CReviewPlot::SetSelection(qint64 from, qint64 to)
{
    selection_ = std::make_pair(std::min(from, to), std::max(from, to));
    update();
    emit selectionChanged();
}

void CReviewPlot::ClearSelection()
{
    if (!selection_)
        return;
    selection_.reset();
    update();
    emit selectionChanged();
}

qint64 CReviewPlot::MsAtX(int x) const
{
    const GraphRect& p = graph_.PlotRect();
    // A plot with no width maps every x to from_.
    const double msPerPixel = p.width() > 0 ? double(to_ - from_) / p.width() : 0.0;
    return from_ + qint64(std::llround((x - p.left) * msPerPixel));
}

std::vector<CReviewGraph::Trace> CReviewPlot::Traces()
{
    std::vector<CReviewGraph::Trace> traces;
    if (!index_)
        return traces;
    const GraphRect& p = graph_.PlotRect();
    const int width = std::max(0, p.width());
    std::vector<int> sets;
    for (int s = 0; s < index_->setCount(); ++s)
        if (s != primary_ && overlay_)
            sets.push_back(s);
    if (primary_ < index_->setCount())
        sets.push_back(primary_);  // drawn last, over the others
    // The columns live in columns_ so the Trace pointers stay valid through Draw; they are taken
    // only after the resize.
    columns_.resize(sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        // One column per plot pixel, each span / width ms wide; the max guards a zero-width plot.
        index_->columns(sets[i], from_, double(to_ - from_) / std::max(width, 1), width, columns_[i]);
        traces.push_back({&columns_[i], index_->set(sets[i]).gapMs(), sets[i] != primary_});
    }
    return traces;
}

void CReviewPlot::DrawInto(QPainter& painter)
{
    graph_.SetRange(double(from_), 0.0, double(to_), 300.0);
    graph_.Draw(painter, Traces(), cursor_, selection_, title_);
}

void CReviewPlot::Render(QPainter& painter, const QRect& rect, bool printing)
{
    if (printing)
        graph_.BeginPrint(painter, GraphRect::fromQRect(rect));
    else
        graph_.Layout(rect);
    DrawInto(painter);
    // Restores the widget's own layout after printing or drawing into another rectangle.
    graph_.Layout(this->rect());
}

void CReviewPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawInto(painter);
}

void CReviewPlot::resizeEvent(QResizeEvent*)
{
    graph_.Layout(rect());
    graph_.SetRange(double(from_), 0.0, double(to_), 300.0);
}

void CReviewPlot::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0)
        return;
    // 120 units are one notch: each notch away zooms to 0.8 of the span, each towards by 1.25,
    // about the pointer's time.
    ZoomAt(std::pow(0.8, steps / 120.0), MsAtX(int(event->position().x())));
    event->accept();
}

void CReviewPlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    pressAt_ = event->position().toPoint();
    pressFrom_ = from_;
    moved_ = false;
    // Shift starts a selection, otherwise a pan; pressFrom_ keeps the start so the pan follows the
    // pointer from the press.
    drag_ = event->modifiers() & Qt::ShiftModifier ? Drag::Select : Drag::Pan;
}

void CReviewPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == Drag::None)
        return;
    const QPoint at = event->position().toPoint();
    // Until the threshold is passed the press may still be a click.
    if (!moved_ && std::abs(at.x() - pressAt_.x()) < kDragThreshold)
        return;
    moved_ = true;
    if (drag_ == Drag::Select) {
        SetSelection(MsAtX(pressAt_.x()), MsAtX(at.x()));
        return;
    }
    following_ = false;
    const GraphRect& p = graph_.PlotRect();
    const double msPerPixel = p.width() > 0 ? double(to_ - from_) / p.width() : 0.0;
    // Dragging right moves the window earlier by the pixels moved times ms per pixel, keeping its
    // width.
    const qint64 from = pressFrom_ - qint64(std::llround((at.x() - pressAt_.x()) * msPerPixel));
    SetView(from, from + (to_ - from_));
}

void CReviewPlot::mouseReleaseEvent(QMouseEvent* event)
{
    // A press released without dragging places the cursor.
    if (drag_ != Drag::None && !moved_ && event->button() == Qt::LeftButton)
        SetCursor(MsAtX(event->position().toPoint().x()));
    drag_ = Drag::None;
}

void CReviewPlot::keyPressEvent(QKeyEvent* event)
{
    const qint64 middle = from_ + (to_ - from_) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Zooms about the cursor when it lies inside the window, else about the middle.
        ZoomAt(kKeyZoom, cursor_ && *cursor_ > from_ && *cursor_ < to_ ? *cursor_ : middle);
        break;
    case Qt::Key_Minus:
        ZoomAt(1.0 / kKeyZoom, cursor_ && *cursor_ > from_ && *cursor_ < to_ ? *cursor_ : middle);
        break;
    case Qt::Key_Left:
        PanBy(-kKeyPan);
        break;
    case Qt::Key_Right:
        PanBy(kKeyPan);
        break;
    case Qt::Key_Home:
        GoHome();
        break;
    case Qt::Key_End:
        GoEnd();
        break;
    case Qt::Key_0:
        ShowAll();
        break;
    case Qt::Key_Escape:
        ClearSelection();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

}  // namespace kel::review
