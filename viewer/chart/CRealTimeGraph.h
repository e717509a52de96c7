#pragma once
// The real-time strip chart: a time base (interval and window length), a ring
// of time stamps with one sample array per curve that holds four windows of
// history, the live window that scrolls with the newest sample, older windows
// (history pages), the cursor and the two read-out times, and the drawing of
// the time axis, the value scales, the grid, the curves and the cursor.
//
// The one rule a reader must not break: the curve value and the time stamp of
// one reading share one ring slot. SetCurveValue writes the slot that the next
// AddTimeStamp will write, so the owner calls SetCurveValue for every curve
// first and AddTimeStamp last. Every index into the ring is also checked
// against what was really allocated, so a bad field written by an owner can
// show a wrong picture but never touch memory outside the buffers.
//
// Drawing is fast at any window length: when a window holds more samples than
// the plot has pixel columns, each curve sends the painter only what decides
// the lit pixels of every column (a rectangle over its top to bottom rows and
// a few points that keep the line's directions), so the picture is that of
// the full polyline; and time ticks that fall on an already drawn column are
// not drawn again.

#include "viewer/chart/CGraph.h"
#include "viewer/chart/PixelWriter.h"
#include "viewer/chart/RingMath.h"

#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

class CRealTimeGraph : public CGraph {
public:
    CRealTimeGraph();
    ~CRealTimeGraph() override;

    // False, storing nothing, when yMax <= yMin (the x pair is not checked).
    bool SetRange(double xMin, double yMin, double xMax, double yMax) override;
    void SetYRange(double yMin, double yMax);
    // interval in whole seconds (below 1 is taken as 1), intervals per window.
    void SetTimeBase(int interval, int intervals);
    // Resets the ring and the window; false when the user declines forward
    // drawing or a buffer cannot be allocated.
    bool InitialSetting(std::uint32_t startTime, int divisions, bool forward);

    bool AddCurve(GraphColour colour, double plotMin, double plotMax, const QString& name,
                  const QString& rangeText, const QString& unit, double axisMin, double axisMax,
                  int penStyle, int penWidth);
    bool RemoveCurve(int index);
    int GetCurveCount() const { return int(curves_.size()); }
    // The record at index, or null. Its fields may be changed (colour, ranges,
    // texts); the sample array belongs to the chart.
    CurveRecord* GetCurve(int index);
    const CurveRecord* GetCurve(int index) const;
    // Every curve gets a new zeroed sample array; false if one could not be allocated.
    bool ResetCurveBuffers();

    void SetCurveValue(int index, double value);
    void AddTimeStamp(std::uint32_t ms);
    // A reading that never came: the next slot of every curve is left empty
    // and the time stamp ms is stored as for a reading. The curves are drawn
    // with a break there instead of a line through the missing time.
    void AddGap(std::uint32_t ms);
    // Maps the stored samples of curve `index` again after its axis range or
    // unit changed: a stored value v, read against fromMin..fromMax, is
    // multiplied by `factor` (a unit conversion) and stored against the
    // curve's present axis range. False for no such curve or an empty range.
    bool RemapCurve(int index, double fromMin, double fromMax, double factor);
    std::uint32_t GetCursorSample(std::uint32_t& ms) const;
    void SetReadoutTime(std::uint32_t ms, bool cursor);
    std::uint32_t GetSampleCount() const { return Count; }

    // Rebuilds the buffers for k + 1 slots keeping the newest samples oldest
    // first; all or nothing. SetWindowLength(k / 4) must follow.
    bool ResizeHistory(std::uint32_t k);
    // False, changing nothing, when the buffers were not resized for this length.
    bool SetWindowLength(std::uint32_t intervals);
    void UpdatePageRange();
    void SetXRangeMs(std::uint32_t startMs, std::uint32_t endMs);

    // Time stamp in a ring slot (0 for a slot that does not exist).
    std::uint32_t TimeStampAt(std::uint32_t slot) const;
    // The sampling interval in whole seconds, recovered from SampleRate.
    std::uint32_t IntervalSeconds() const;
    // Label step of the time axis in seconds: TimeSpan / TimeDivisions, at least 1.
    std::uint32_t LabelStepSeconds() const;

    GraphRect GetSliderRect();
    GraphRect PlotInvalidRect() const;
    // The band of the time labels and read-outs across the whole chart,
    // repainted with the plot.
    GraphRect TimeAxisInvalidRect() const;
    // Left edges of the value scales' label columns from the last repaint
    // (one per curve).
    const std::vector<int>& ScaleColumnLefts() const { return scaleLefts_; }
    void InvalidatePlot(QWidget* window) const;

    void DrawXAxis() override;
    void DrawGrid() override;
    void DrawCurveScales();
    void DrawCurves();
    void DrawCursor();
    void DrawReadouts();

    // Asked when backward drawing cannot start at the given time: true to
    // draw forward instead. The default shows a Yes/No message box.
    using Question = std::function<bool(const QString& caption, const QString& text)>;
    void SetQuestionHandler(Question ask) { ask_ = std::move(ask); }

    ringmath::RingState GetRingState() const;

    // Time base and window. The owner writes NotReady, CursorIndex, PageIndex
    // and Live; the rest is kept by the chart and only read by the owner.
    double SampleRate = 0.0;
    std::uint32_t WindowIntervals = 0;
    std::uint32_t TimeSpan = 0;
    std::uint32_t PointsPerWindow = 0;
    std::uint32_t Capacity = 0;
    std::uint32_t TimeDivisions = 6;
    std::uint32_t Count = 0;
    std::uint32_t Head = 0;
    std::uint32_t WindowStartMs = 0;
    std::uint32_t WindowEndMs = 0;
    bool Live = false;
    std::uint32_t PageIndex = 0;
    std::uint32_t PageStartSlot = 0;
    std::uint32_t PageEndSlot = 0;
    std::uint32_t CursorIndex = 0;
    std::uint32_t ElapsedSeconds = 0;
    std::uint32_t SamplesInSecond = 1;
    std::uint32_t CursorTimeSec = 0;
    std::uint32_t LapseTimeSec = 0;
    bool NotReady = true;

    // Cursor and slider strip.
    int SliderHeight = 17;
    int CursorPenWidth = 2;
    GraphColour CursorColour = 0x0000FF;
    GraphRect SliderRect;

protected:
    // Every buffer of the chart is allocated through here, so a test can
    // refuse an allocation and check that the chart stays consistent.
    virtual bool MayAllocate(std::size_t bytes);
    int ScalesExtent(int labelPixelSize) override;

private:
    template <class T>
    std::unique_ptr<T[]> Allocate(std::size_t n);

    std::uint32_t AxisTimeAt(std::uint32_t i) const;
    bool AxisTimesOrdered(std::uint32_t m) const;
    void DrawTimeAxisEveryPoint(std::uint32_t m);
    void DrawTimeAxisByColumn(std::uint32_t m);
    void DrawTimeLabel(std::uint32_t i, std::uint32_t m, std::uint32_t t);
    template <class F>
    void ForEachLabelledPoint(std::uint32_t m, F&& f) const;
    void MapColumns(const ringmath::VisibleSlots& v, std::uint32_t positions);
    // `direct`, when given, stores the curve's pixels itself (the painter's
    // pen is plain and the painter allows it).
    void DrawCurveEveryPoint(const CurveRecord& curve, const ringmath::VisibleSlots& v, const PixelWriter* direct);
    void DrawCurveByColumn(const CurveRecord& curve, const ringmath::VisibleSlots& v, std::uint32_t positions,
                           const PixelWriter* direct);
    bool FillsColumns();
    // The widest label of curve j's scale at this pixel size, and the width
    // of a space; measured once per range and size.
    int WidestScaleLabel(int j, int pixelSize, int* space);
    // Draws curve `curve` over the visible positions [from, to) only.
    void DrawCurveSpan(const CurveRecord& curve, const ringmath::VisibleSlots& v, std::uint32_t from,
                       std::uint32_t to);
    void DrawCurvesWithGaps(const ringmath::VisibleSlots& v, std::uint32_t positions);
    // Small triangles on the plot's edge where a curve's values lie beyond
    // it, at most one per few pixels per edge.
    void MarkPinned(int x, bool above);
    void DrawPinnedMarks(GraphColour colour);

    std::unique_ptr<std::uint32_t[]> timeRing_;
    std::uint32_t ringSize_ = 0;
    std::unique_ptr<QPoint[]> points_;     // the point buffer: one curve's polyline
    std::unique_ptr<int[]> columns_;       // pixel column of each visible position, or runs
    std::uint32_t runCount_ = 0;           // runs in columns_ (0: one entry per position)
    std::uint32_t pointsSize_ = 0;
    std::vector<QPoint> columnPoints_;     // one curve's points, column by column
    std::vector<QRect> rects_;             // one curve's filled column rows
    std::vector<CurveRecord> curves_;
    Question ask_;

    // Ring slots that hold a missing reading (parallel to the time ring) and
    // how many there are; while there are none, drawing never looks at them.
    std::unique_ptr<std::uint8_t[]> gaps_;
    std::uint32_t gapSlots_ = 0;
    void SetGapFlag(std::uint32_t slot, bool gap);

    struct ScaleWidth {
        double lo = 0, hi = 0;
        int precision = -1, ticks = 0, pixelSize = 0;
        int widest = 0, space = 0;
    };
    std::vector<ScaleWidth> scaleWidths_;
    std::vector<int> scaleLefts_;
    std::int64_t lastTimeLabelRight_ = 0;
    bool timeLabelDrawn_ = false;
    int timeLabelPixelSize_ = 0;
    std::vector<QPoint> pinned_;      // x, and 1 above / 0 below the plot
    int lastPinnedX_[2] = {0, 0};
    bool anyPinned_[2] = {false, false};
};
