#pragma once
// The plot view: the top pane of the main window. It owns the strip chart and
// the cursor slider above the plot, turns every reading the window fetches
// from the control into one sample per shown curve, keeps the cursor, the
// read-outs, the readings table's value column and the history slider in
// step with the chart, and draws the chart on screen and on paper.
//
// Readings are stored on the chart's common scale: each value is mapped from
// its curve's axis range onto the plot range before it is stored, and the
// value column maps the stored value back with the ranges in force then.
//
// The view knows no other pane: what the readings form or the window should
// do it asks for through its signals, which the window connects.

#include "science/OxygenCompensation.h"
#include "viewer/chart/CRealTimeGraph.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class CKelViewDoc;
class CPlotSlider;
class QPrinter;

class CKelViewView : public QWidget {
    Q_OBJECT
public:
    explicit CKelViewView(CKelViewDoc* doc, QWidget* parent = nullptr);
    ~CKelViewView() override;

    // The first showing: time base from the sensor's interval (0: it does
    // not sample), ranges, the three default curves, the cursor slider;
    // plotting starts.
    void OnInitialUpdate(short interval);

    // One reading from the sensor (concentration in µM, saturation in %,
    // temperature in °C).
    void NewReading(float concentration, float saturation, float temperature);
    // Shows or hides the curve of that name: 1 for one of the three names, else 0.
    int ToggleCurve(const QString& name);
    // Lays the chart out in the client rectangle and repaints all of it.
    void RelayoutAndRepaint();
    // Drops every stored reading and starts plotting with a new time base.
    void Restart(short interval, int windowIntervals);
    // Changes the window length, keeping the newest readings.
    void SetWindowLength(short interval, int windowIntervals);
    // Cursor read-out, value column and plot after the cursor or the ranges moved.
    void RefreshValuesAtCursor();
    // The water the value column compensates the oxygen for (View Setting >
    // Water...); nothing: the sensor's values only. Loaded from the settings.
    void SetWater(const std::optional<kel::science::WaterConditions>& water);
    // Colour and name of curve `index`; false when there is none.
    bool CurveAt(int index, GraphColour* colour, QString* name) const;
    // The history slider of the readings form was released at `position`.
    void OnHistorySliderReleased(int position, int maximum);
    // A curve's name, colour, unit or range was edited from outside: the
    // readings table is rebuilt.
    void CurvesEdited() { emit curvesChanged(); }

    // Draws the chart on a printer page (the page is the chart's rectangle).
    void PrintChart(QPrinter* printer);
    // Draws the chart into `painter` over `rect` as the screen shows it.
    void DrawChart(QPainter& painter, const QRect& rect, bool printing);

    CRealTimeGraph& Chart() { return chart_; }
    const CRealTimeGraph& Chart() const { return chart_; }
    CPlotSlider* CursorSlider() const { return slider_; }
    bool IsCurveShown(int which) const { return shown_[which] != 0; }
    bool PlottingActive() const { return plottingActive_; }
    bool CursorAutoAdvance() const { return autoAdvance_; }
    std::uint32_t HistoryPageCount() const { return historyPages_; }

    // A monotonic clock in milliseconds; a reading that comes more than one
    // and a half intervals after the one before is preceded by empty samples
    // for the intervals that passed without one.
    using Clock = std::function<qint64()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Maps the stored samples of every curve whose axis range or unit has
    // changed since they were stored onto the range now in force.
    void SyncCurveMappings();

    // The three curves the view knows by name, in their default order.
    static const QString& CurveName(int which);
    static constexpr int kCurveCount = 3;

signals:
    // The value column's text at the cursor for table row `row` (curve i sits
    // in row i + 1).
    void valueAtCursor(int row, const QString& text);
    // Curves were added, removed or edited: the table's rows follow.
    void curvesChanged();
    // The history slider's range, page size and enabled state.
    void historyRangeChanged(int minimum, int maximum, int pageSize, bool enable);
    // The chart was laid out anew (the plot rectangle may have moved).
    void chartLaidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool AddDefaultCurve(int which);
    void WriteValueColumn(std::uint32_t slot);
    // Beside the oxygen's value: its compensated value per kilogram, when the water is set.
    QString CompensatedText(int curve, std::uint32_t slot, double value) const;
    void ResetCursorSlider();
    void SetHistorySlider(int maximum, bool enable);
    void UpdateOpaquePainting();
    void AddMissingReadings();

    CRealTimeGraph chart_;
    CPlotSlider* slider_ = nullptr;
    int shown_[kCurveCount] = {1, 1, 1};
    bool sliderCreated_ = false;
    bool plottingActive_ = false;
    bool autoAdvance_ = true;
    std::uint32_t historyPages_ = 0;
    Clock clock_;
    qint64 lastReadingMs_ = -1;
    // The time base is the sensor's own interval (not the stand-in used
    // while it does not sample), so a late reading means missing ones.
    bool watchGaps_ = false;

    CKelViewDoc* doc_;
    std::optional<kel::science::WaterConditions> water_;
    std::uint32_t shownSlot_ = 0;  // the slot the value column shows
};
