#include "viewer/app/CKelViewView.h"

#include "viewer/app/CKelViewDoc.h"
#include "viewer/app/CPlotSlider.h"
#include "viewer/app/FixedText.h"
#include "viewer/app/ViewerIds.h"
#include "viewer/app/WaterSettings.h"
#include "viewer/chart/ConcentrationUnit.h"
#include "viewer/chart/DefaultCurves.h"
#include "viewer/chart/ReadingScale.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

using viewer::ObjectName;

namespace {

using defaultcurves::kPlotMax;
using defaultcurves::kPlotMin;

using concentrationunit::kMicromolarPerMgPerL;
using concentrationunit::kMilligramsPerLitre;

readingscale::Ranges rangesOf(const CurveRecord& c)
{
    return {c.axisMin, c.axisMax, c.plotMin, c.plotMax};
}

// The reading a curve stores in `slot`, on its axis; a slot outside the ring
// reads as an empty one.
double readingAt(const CurveRecord& c, std::uint32_t slot)
{
    const double y = (c.samples && slot < c.capacity) ? c.samples[slot].value : 0.0;
    return readingscale::fromCommonScale(y, rangesOf(c));
}

}  // namespace

const QString& CKelViewView::CurveName(int which)
{
    static const QString names[kCurveCount] = {QString::fromUtf8(defaultcurves::kCurves[0].name),
                                              QString::fromUtf8(defaultcurves::kCurves[1].name),
                                              QString::fromUtf8(defaultcurves::kCurves[2].name)};
    return names[which];
}

CKelViewView::CKelViewView(CKelViewDoc* doc, QWidget* parent)
    : QWidget(parent), doc_(doc), water_(viewer::loadWater())
{
    setObjectName(QLatin1String(ObjectName::kPlotView));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock_ = [timer] { return timer->elapsed(); };
}

CKelViewView::~CKelViewView() = default;

bool CKelViewView::AddDefaultCurve(int which)
{
    const defaultcurves::Curve& d = defaultcurves::kCurves[which];
    return chart_.AddCurve(d.colour, kPlotMin, kPlotMax, CurveName(which), QString::fromUtf8(d.rangeText),
                           QString::fromUtf8(d.unit), d.axisMin, d.axisMax, kPenSolid, 0);
}

void CKelViewView::OnInitialUpdate(short interval)
{
    const short i = interval;
    if (i == 0)
        chart_.SetTimeBase(2, 60);
    else
        chart_.SetTimeBase(i, 30);
    historyPages_ = 0;
    watchGaps_ = i > 0;
    lastReadingMs_ = -1;

    if (!chart_.SetRange(0, kPlotMin, 100, kPlotMax)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("KelView"),
                        QStringLiteral("Setting Range failed"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    chart_.SetDoubleBuffer(doc_->DoubleBuffer());
    chart_.SetBackgroundColour(doc_->BackgroundColour);
    if (!chart_.InitialSetting(0, 6, true))
        return;
    chart_.NotReady = false;
    chart_.Layout(rect());
    for (int which = 0; which < kCurveCount; ++which)
        AddDefaultCurve(which);

    slider_ = new CPlotSlider(CPlotSlider::CursorRole, this);
    slider_->setReleaseHandler([this](int p) {
        if (std::uint32_t(p) != chart_.CursorIndex) {
            chart_.CursorIndex = std::uint32_t(p);
            RefreshValuesAtCursor();
        }
    });
    slider_->setGeometry(chart_.GetSliderRect().toQRect());
    sliderCreated_ = true;
    slider_->setRange(0, int(chart_.WindowIntervals));
    slider_->setPageStep(1);
    slider_->setValue(0);
    slider_->setEnabled(false);
    slider_->show();
    UpdateOpaquePainting();
    plottingActive_ = true;
}

void CKelViewView::UpdateOpaquePainting()
{
    // With the chart painting every pixel of the client area through its
    // buffer, Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, chart_.DoubleBuffer && !chart_.NotReady);
}

void CKelViewView::NewReading(float concentration, float saturation, float temperature)
{
    for (int i = 0; i < chart_.GetCurveCount(); ++i)
        if (chart_.GetCurve(i)->unit == kMilligramsPerLitre)
            concentration /= float(kMicromolarPerMgPerL);
    if (!plottingActive_)
        return;
    SyncCurveMappings();
    AddMissingReadings();

    double picked = 0.0;
    for (int i = 0; i < chart_.GetCurveCount(); ++i) {
        const CurveRecord& c = *chart_.GetCurve(i);
        if (c.name == CurveName(0))
            picked = concentration;
        else if (c.name == CurveName(1))
            picked = saturation;
        else if (c.name == CurveName(2))
            picked = temperature;
        chart_.SetCurveValue(i, readingscale::toCommonScale(picked, rangesOf(c)));
    }
    chart_.AddTimeStamp(chart_.ElapsedSeconds * 1000u);
    chart_.SetReadoutTime(chart_.ElapsedSeconds * 1000u, false);
    std::uint32_t tc = 0;
    const std::uint32_t k = chart_.GetCursorSample(tc);
    chart_.SetReadoutTime(tc, true);
    WriteValueColumn(k);

    if (chart_.TimeSpan > 0) {
        const std::uint32_t pages =
            readingscale::storedPages(chart_.GetSampleCount(), chart_.IntervalSeconds(), chart_.TimeSpan);
        if (pages > historyPages_ && historyPages_ < 3) {
            historyPages_ = pages;
            SetHistorySlider(int(pages), true);
        }
    }

    if (autoAdvance_ && slider_) {
        if (chart_.CursorIndex < chart_.WindowIntervals) {
            slider_->setValue(int(chart_.CursorIndex));
            chart_.CursorIndex += 1;
        } else {
            slider_->setValue(int(chart_.CursorIndex));
            slider_->setEnabled(true);
            autoAdvance_ = false;
        }
    }
    chart_.InvalidatePlot(this);
}

void CKelViewView::AddMissingReadings()
{
    const qint64 now = clock_ ? clock_() : 0;
    const qint64 last = lastReadingMs_;
    lastReadingMs_ = now;
    const qint64 intervalMs = qint64(chart_.IntervalSeconds()) * 1000;
    if (!watchGaps_ || last < 0 || intervalMs <= 0 || (now - last) * 2 <= intervalMs * 3)
        return;
    // The readings that should have come in between, each an empty sample
    // on its own time stamp, so the time axis keeps counting and the curves
    // break instead of drawing a line through the silence. More than the
    // ring holds only moves the clock on.
    std::uint64_t missing = std::uint64_t((now - last + intervalMs / 2) / intervalMs) - 1;
    if (missing > chart_.Capacity) {
        chart_.ElapsedSeconds += std::uint32_t((missing - chart_.Capacity) * chart_.IntervalSeconds());
        missing = chart_.Capacity;
    }
    for (std::uint64_t k = 0; k < missing; ++k) {
        chart_.AddGap(chart_.ElapsedSeconds * 1000u);
        // While the first window fills the cursor names the newest sample.
        if (autoAdvance_ && chart_.CursorIndex < chart_.WindowIntervals)
            chart_.CursorIndex += 1;
    }
}

void CKelViewView::SyncCurveMappings()
{
    for (int i = 0; i < chart_.GetCurveCount(); ++i) {
        CurveRecord& c = *chart_.GetCurve(i);
        if (c.axisMin == c.storedAxisMin && c.axisMax == c.storedAxisMax && c.unit == c.storedUnit)
            continue;
        // The readings already drawn are read again on the new axis (and in
        // the new unit), so they do not jump against the ones that follow.
        if (chart_.RemapCurve(i, c.storedAxisMin, c.storedAxisMax, concentrationunit::factor(c.storedUnit, c.unit))) {
            c.storedAxisMin = c.axisMin;
            c.storedAxisMax = c.axisMax;
            c.storedUnit = c.unit;
        }
    }
}

void CKelViewView::WriteValueColumn(std::uint32_t slot)
{
    shownSlot_ = slot;
    for (int i = 0; i < chart_.GetCurveCount(); ++i) {
        const double value = readingAt(*chart_.GetCurve(i), slot);
        emit valueAtCursor(i + 1, viewer::fixedText(value, 4) + CompensatedText(i, slot, value));
    }
}

void CKelViewView::SetWater(const std::optional<kel::science::WaterConditions>& water)
{
    water_ = water;
    if (plottingActive_)
        WriteValueColumn(shownSlot_);  // the readings the table shows now
}

QString CKelViewView::CompensatedText(int curve, std::uint32_t slot, double value) const
{
    const CurveRecord& c = *chart_.GetCurve(curve);
    if (!water_ || c.name != CurveName(0))
        return {};
    // The sensor's temperature at the same slot, from its curve when shown.
    for (int i = 0; i < chart_.GetCurveCount(); ++i) {
        const CurveRecord& t = *chart_.GetCurve(i);
        if (t.name != CurveName(2))
            continue;
        const double temperature = readingAt(t, slot);
        const double micromolar = c.unit == kMilligramsPerLitre ? value * kMicromolarPerMgPerL : value;
        return viewer::compensatedText(micromolar, temperature, *water_);
    }
    return {};
}

void CKelViewView::RefreshValuesAtCursor()
{
    SyncCurveMappings();
    // While the first window fills the index already points past the newest
    // reading (at the slot the next one will take): the values shown are
    // those of the reading the line stands on.
    const bool filling = autoAdvance_ && chart_.Count < chart_.PointsPerWindow && chart_.CursorIndex > 0;
    if (filling)
        --chart_.CursorIndex;
    std::uint32_t tc = 0;
    const std::uint32_t k = chart_.GetCursorSample(tc);
    if (filling)
        ++chart_.CursorIndex;
    chart_.SetReadoutTime(tc, true);
    WriteValueColumn(k);
    chart_.InvalidatePlot(this);
}

int CKelViewView::ToggleCurve(const QString& name)
{
    int which = -1;
    for (int w = 0; w < kCurveCount; ++w)
        if (name == CurveName(w))
            which = w;
    if (which < 0)
        return 0;
    shown_[which] = !shown_[which];
    if (!shown_[which]) {
        for (int i = 0; i < chart_.GetCurveCount(); ++i) {
            if (chart_.GetCurve(i)->name == name) {
                if (chart_.RemoveCurve(i))
                    emit curvesChanged();
                break;
            }
        }
    } else {
        AddDefaultCurve(which);
        emit curvesChanged();
    }
    return 1;
}

void CKelViewView::RelayoutAndRepaint()
{
    chart_.Layout(rect());
    update();
}

void CKelViewView::ResetCursorSlider()
{
    if (!slider_)
        return;
    slider_->setRange(0, int(chart_.WindowIntervals));
    slider_->setPageStep(1);
}

void CKelViewView::SetHistorySlider(int maximum, bool enable)
{
    emit historyRangeChanged(0, maximum, 1, enable);
}

void CKelViewView::Restart(short interval, int windowIntervals)
{
    plottingActive_ = false;
    chart_.SetTimeBase(interval == 0 ? 2 : interval, windowIntervals);
    historyPages_ = 0;
    watchGaps_ = interval > 0;
    lastReadingMs_ = -1;
    sliderCreated_ = true;
    autoAdvance_ = true;
    if (!chart_.InitialSetting(0, 6, true)) {
        chart_.NotReady = true;
        UpdateOpaquePainting();
        update();
        return;
    }
    chart_.NotReady = false;
    chart_.UpdatePageRange();
    chart_.ResetCurveBuffers();
    chart_.Layout(rect());
    ResetCursorSlider();
    if (slider_)
        slider_->setValue(0);
    SetHistorySlider(0, false);
    UpdateOpaquePainting();
    chart_.InvalidatePlot(this);
    plottingActive_ = true;
}

void CKelViewView::SetWindowLength(short interval, int windowIntervals)
{
    plottingActive_ = false;
    const std::uint32_t p = windowIntervals < 0 ? 0u : std::uint32_t(windowIntervals);
    if (!chart_.ResizeHistory(4u * p))
        return;
    chart_.SetWindowLength(p);

    const std::uint32_t c = chart_.GetSampleCount();
    const std::uint32_t pages = readingscale::pagesAfterResize(chart_.ElapsedSeconds, c,
                                                               std::uint32_t(std::int32_t(interval)), chart_.TimeSpan);
    historyPages_ = pages;
    ResetCursorSlider();
    if (slider_)
        slider_->setValue(int(chart_.CursorIndex));
    // A window the stored readings do not fill grows from its left edge as
    // the first one did, its cursor on the newest reading; the history
    // slider still offers the older windows.
    const bool filling = c < chart_.PointsPerWindow;
    if (pages > 0 && filling) {
        autoAdvance_ = true;
        SetHistorySlider(int(pages), true);
        if (slider_)
            slider_->setEnabled(false);
    } else if (pages == 0) {
        autoAdvance_ = true;
        SetHistorySlider(0, false);
        if (slider_)
            slider_->setEnabled(false);
    } else {
        autoAdvance_ = false;
        SetHistorySlider(int(pages), true);
        if (slider_)
            slider_->setEnabled(true);
    }
    chart_.InvalidatePlot(this);
    plottingActive_ = true;
}

void CKelViewView::OnHistorySliderReleased(int position, int maximum)
{
    // While the chart is live it shows the newest page whatever PageIndex
    // still holds (0 from the start): compare with the page on show, or the
    // first move to the oldest page would be ignored.
    const int shown = chart_.Live ? maximum : int(chart_.PageIndex);
    if (position == shown)
        return;
    chart_.Live = position == maximum;
    chart_.PageIndex = std::uint32_t(position);
    chart_.UpdatePageRange();
    RefreshValuesAtCursor();
}

bool CKelViewView::CurveAt(int index, GraphColour* colour, QString* name) const
{
    const CurveRecord* c = chart_.GetCurve(index);
    if (!c)
        return false;
    if (colour)
        *colour = c->colour;
    if (name)
        *name = c->name;
    return true;
}

void CKelViewView::DrawChart(QPainter& painter, const QRect& rect, bool printing)
{
    if (chart_.NotReady)
        return;
    SyncCurveMappings();
    const GraphRect r = GraphRect::fromQRect(rect);
    if (printing)
        chart_.BeginPrint(painter, r);
    chart_.BeginDraw(painter);
    chart_.Layout(r);
    if (doc_->DrawBorder())
        chart_.DrawBorder(0x0000FF, 2);
    if (doc_->DrawTitle())
        chart_.DrawXTitle(QStringLiteral("Time"), true);
    chart_.DrawFrame();
    chart_.DrawCurveScales();
    if (doc_->DrawGrid())
        chart_.DrawGrid();
    chart_.DrawCurves();
    chart_.EndDraw(painter);
}

void CKelViewView::PrintChart(QPrinter* printer)
{
    if (chart_.NotReady || !printer)
        return;
    QPainter painter;
    if (!painter.begin(printer))
        return;
    const QRect page(0, 0, printer->width(), printer->height());
    DrawChart(painter, page, true);
    painter.end();
    // The chart now holds the page's layout; the screen gets its own back.
    chart_.Layout(rect());
    if (slider_)
        slider_->setGeometry(chart_.GetSliderRect().toQRect());
    update();
}

void CKelViewView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (chart_.NotReady) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // The chart keeps its off-screen buffer to the area being repainted.
    painter.setClipRegion(event->region());
    DrawChart(painter, rect(), false);
}

void CKelViewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!sliderCreated_)
        return;
    chart_.Layout(rect());
    if (slider_)
        slider_->setGeometry(chart_.GetSliderRect().toQRect());
    // The history slider above the table spans the plot: follow it.
    emit chartLaidOut();
    update();
}

void CKelViewView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
