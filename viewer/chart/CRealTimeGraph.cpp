// Data side of the real-time chart: time base, ring, window, pages, cursor.
// Drawing is in CRealTimeGraphDraw.cpp.
#include "viewer/chart/CRealTimeGraph.h"

#include <QMessageBox>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

using graphmath::truncToU32;

CRealTimeGraph::CRealTimeGraph()
{
    ask_ = [](const QString& caption, const QString& text) {
        return QMessageBox::question(nullptr, caption, text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
}

CRealTimeGraph::~CRealTimeGraph() = default;

bool CRealTimeGraph::MayAllocate(std::size_t)
{
    return true;
}

template <class T>
std::unique_ptr<T[]> CRealTimeGraph::Allocate(std::size_t n)
{
    if (n == 0 || n > std::numeric_limits<std::size_t>::max() / sizeof(T) || !MayAllocate(n * sizeof(T)))
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

bool CRealTimeGraph::SetRange(double xMin, double yMin, double xMax, double yMax)
{
    if (yMax <= yMin)
        return false;
    XMin = xMin;
    XMax = xMax;
    YMin = yMin;
    YMax = yMax;
    return true;
}

void CRealTimeGraph::SetYRange(double yMin, double yMax)
{
    YMin = yMin;
    YMax = yMax;
}

void CRealTimeGraph::SetTimeBase(int interval, int intervals)
{
    // An interval of 0 would make the sample rate infinite and every later
    // division by it meaningless: the shortest interval is one second.
    const std::uint32_t seconds = std::uint32_t(std::max(1, interval));
    const std::uint32_t n = std::uint32_t(std::max(0, intervals));
    SampleRate = 1.0 / seconds;
    WindowIntervals = n;
    TimeSpan = seconds * n;
}

std::uint32_t CRealTimeGraph::IntervalSeconds() const
{
    // Rounded, not truncated: 1 / (1 / 93.0) is 92.99999999999999, and a
    // truncated interval would shorten every window of such an interval.
    if (!(SampleRate > 0.0) || !std::isfinite(SampleRate))
        return 0;
    return truncToU32(1.0 / SampleRate + 0.5);
}

std::uint32_t CRealTimeGraph::LabelStepSeconds() const
{
    // A window shorter than its number of divisions would give a step of 0;
    // it is labelled every second instead.
    const std::uint32_t step = TimeDivisions ? TimeSpan / TimeDivisions : 0;
    return std::max<std::uint32_t>(step, 1);
}

bool CRealTimeGraph::InitialSetting(std::uint32_t startTime, int divisions, bool forward)
{
    Head = 0;
    Count = 0;
    CursorIndex = 0;
    CursorTimeSec = 0;
    ElapsedSeconds = 0;

    const std::uint32_t spanMs = TimeSpan * 1000u;
    if (!forward && spanMs > startTime) {
        if (!ask_ || !ask_(QStringLiteral("From InitialSetting() ..."),
                           QStringLiteral("<1000 * TimeSpan - StartTime> must be positive value\n"
                                          "in initial backward drawing. Changed to foreward drawing?")))
            return false;
        forward = true;
    }

    Capacity = truncToU32(4.0 * TimeSpan * SampleRate + 0.5 + 1.0);
    timeRing_.reset();
    ringSize_ = 0;
    gaps_.reset();
    gapSlots_ = 0;
    timeRing_ = Allocate<std::uint32_t>(Capacity);
    if (!timeRing_)
        return false;
    ringSize_ = Capacity;

    TimeDivisions = std::uint32_t(divisions);
    SamplesInSecond = truncToU32(SampleRate);

    if (forward) {
        WindowStartMs = startTime;
        WindowEndMs = startTime + spanMs;
    } else {
        WindowStartMs = startTime - spanMs;
        WindowEndMs = startTime;
    }

    PointsPerWindow = truncToU32(double((WindowEndMs - WindowStartMs) / 1000u) * SampleRate + 0.5 + 1.0);
    points_.reset();
    columns_.reset();
    pointsSize_ = 0;
    points_ = Allocate<QPoint>(PointsPerWindow);
    columns_ = points_ ? Allocate<int>(PointsPerWindow) : nullptr;
    if (!points_ || !columns_) {
        points_.reset();
        columns_.reset();
        timeRing_.reset();
        ringSize_ = 0;
        return false;
    }
    pointsSize_ = PointsPerWindow;

    SetXRangeMs(WindowStartMs, WindowEndMs);
    Live = true;
    return true;
}

bool CRealTimeGraph::AddCurve(GraphColour colour, double plotMin, double plotMax, const QString& name,
                              const QString& rangeText, const QString& unit, double axisMin,
                              double axisMax, int penStyle, int penWidth)
{
    CurveRecord curve;
    curve.samples = Allocate<SampleSlot>(std::size_t(Capacity) + 1);
    if (!curve.samples)
        return false;
    curve.capacity = Capacity;
    curve.colour = colour;
    curve.penStyle = std::clamp(penStyle, 0, 2);
    curve.penWidth = penWidth;
    curve.name = name;
    curve.rangeText = rangeText;
    curve.unit = unit;
    curve.axisMin = axisMin;
    curve.axisMax = axisMax;
    curve.plotMin = plotMin;
    curve.plotMax = plotMax;
    curve.storedAxisMin = axisMin;
    curve.storedAxisMax = axisMax;
    curve.storedUnit = unit;
    try {
        curves_.push_back(std::move(curve));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CRealTimeGraph::RemoveCurve(int index)
{
    if (curves_.empty() || index < 0 || index >= int(curves_.size()))
        return false;
    curves_.erase(curves_.begin() + index);
    return true;
}

CurveRecord* CRealTimeGraph::GetCurve(int index)
{
    return index >= 0 && index < int(curves_.size()) ? &curves_[std::size_t(index)] : nullptr;
}

const CurveRecord* CRealTimeGraph::GetCurve(int index) const
{
    return index >= 0 && index < int(curves_.size()) ? &curves_[std::size_t(index)] : nullptr;
}

bool CRealTimeGraph::ResetCurveBuffers()
{
    bool all = true;
    for (CurveRecord& curve : curves_) {
        curve.samples.reset();
        curve.capacity = 0;
        curve.samples = Allocate<SampleSlot>(std::size_t(Capacity) + 1);
        if (curve.samples)
            curve.capacity = Capacity;
        else
            all = false;
    }
    return all;
}

void CRealTimeGraph::SetCurveValue(int index, double value)
{
    CurveRecord* curve = GetCurve(index);
    if (!curve || !curve->samples)
        return;
    const std::uint32_t slot = ringmath::nextWriteSlot(Count, Head, curve->capacity);
    // The array has capacity + 1 slots; a count beyond it (a curve whose array
    // does not match the ring) writes nothing.
    if (slot > curve->capacity)
        return;
    curve->samples[slot].valid = 1;
    curve->samples[slot].value = value;
}

void CRealTimeGraph::SetGapFlag(std::uint32_t slot, bool gap)
{
    if (!gap && !gaps_)
        return;
    if (gap && !gaps_) {
        gaps_ = Allocate<std::uint8_t>(ringSize_);
        if (!gaps_)
            return;  // drawn as before: the line joins the readings either side
    }
    if (slot >= ringSize_ || bool(gaps_[slot]) == gap)
        return;
    gaps_[slot] = gap ? 1 : 0;
    gapSlots_ += gap ? 1u : std::uint32_t(-1);
}

void CRealTimeGraph::AddGap(std::uint32_t ms)
{
    const std::uint32_t slot = ringmath::nextWriteSlot(Count, Head, Capacity);
    for (CurveRecord& curve : curves_)
        if (curve.samples && slot <= curve.capacity)
            curve.samples[slot] = SampleSlot{};
    AddTimeStamp(ms);
    SetGapFlag(slot, true);
}

bool CRealTimeGraph::RemapCurve(int index, double fromMin, double fromMax, double factor)
{
    CurveRecord* curve = GetCurve(index);
    if (!curve || !curve->samples || !(fromMax != fromMin) || !(curve->axisMax != curve->axisMin)
        || !(curve->plotMax != curve->plotMin))
        return false;
    const double plotSpan = curve->plotMax - curve->plotMin;
    const double fromScale = (fromMax - fromMin) / plotSpan * factor;
    const double toScale = plotSpan / (curve->axisMax - curve->axisMin);
    for (std::uint32_t slot = 0; slot < curve->capacity; ++slot) {
        SampleSlot& s = curve->samples[slot];
        if (!s.valid)
            continue;
        const double value = (s.value - curve->plotMin) * fromScale + fromMin * factor;
        s.value = (value - curve->axisMin) * toScale + curve->plotMin;
    }
    return true;
}

void CRealTimeGraph::AddTimeStamp(std::uint32_t t)
{
    // A reading written over a slot that held a missing one.
    if (gapSlots_ > 0)
        SetGapFlag(ringmath::nextWriteSlot(Count, Head, Capacity), false);

    // 1. The acquisition clock.
    const std::uint32_t r = truncToU32(SampleRate);
    if (r == 0) {
        ElapsedSeconds += IntervalSeconds();
    } else if (SamplesInSecond == r) {
        ElapsedSeconds += 1;
        SamplesInSecond = 1;
    } else {
        SamplesInSecond += 1;
    }

    // 2. The ring.
    if (Count != Capacity) {
        if (Count < ringSize_)
            timeRing_[Count] = t;
        Count += 1;
    } else {
        if (Head == Capacity)
            Head = 0;
        if (Head < ringSize_)
            timeRing_[Head] = t;
        Head += 1;
    }

    // 3. Scrolling: a sample past the right edge moves the window to end on it.
    if (double(t) > std::trunc(XMax)) {
        WindowStartMs = t - truncToU32(XMax - XMin);
        WindowEndMs = t;
    }

    // 4. The visible range: the live window, or the history page moved on by one slot.
    if (Live) {
        SetXRangeMs(WindowStartMs, WindowEndMs);
    } else {
        PageStartSlot += 1;
        if (PageStartSlot >= Capacity)
            PageStartSlot = 0;
        PageEndSlot += 1;
        if (PageEndSlot >= Capacity)
            PageEndSlot = 0;
        SetXRangeMs(TimeStampAt(PageStartSlot), TimeStampAt(PageEndSlot));
    }
}

ringmath::RingState CRealTimeGraph::GetRingState() const
{
    ringmath::RingState s;
    s.live = Live;
    s.head = Head;
    s.count = Count;
    // Never more slots than the ring really has.
    s.capacity = std::min(Capacity, ringSize_);
    s.points = PointsPerWindow;
    s.windowIntervals = WindowIntervals;
    s.pageStart = PageStartSlot;
    s.pageEnd = PageEndSlot;
    return s;
}

std::uint32_t CRealTimeGraph::TimeStampAt(std::uint32_t slot) const
{
    return slot < ringSize_ ? timeRing_[slot] : 0;
}

std::uint32_t CRealTimeGraph::GetCursorSample(std::uint32_t& ms) const
{
    ringmath::RingState s = GetRingState();
    s.capacity = Capacity;
    const std::uint32_t slot = ringmath::cursorSlot(s, CursorIndex);
    ms = TimeStampAt(slot);
    return slot;
}

void CRealTimeGraph::SetReadoutTime(std::uint32_t ms, bool cursor)
{
    if (cursor)
        CursorTimeSec = ms / 1000u;
    else
        LapseTimeSec = ms / 1000u;
}

void CRealTimeGraph::SetXRangeMs(std::uint32_t startMs, std::uint32_t endMs)
{
    XMin = double(startMs);
    XMax = double(endMs);
    XUnitsPerPixel = (XMax - XMin) / layout_.plot.width();
}

void CRealTimeGraph::UpdatePageRange()
{
    if (Live) {
        SetXRangeMs(WindowStartMs, WindowEndMs);
        return;
    }
    ringmath::RingState s = GetRingState();
    s.capacity = Capacity;
    ringmath::pageSlots(s, PageIndex, PageStartSlot, PageEndSlot);
    SetXRangeMs(TimeStampAt(PageStartSlot), TimeStampAt(PageEndSlot));
}

bool CRealTimeGraph::ResizeHistory(std::uint32_t k)
{
    if (!timeRing_ || !points_ || curves_.empty() || k == std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::uint32_t newCapacity = k + 1;
    const std::uint32_t newPoints = k / 4 + 1;

    // Everything is allocated before anything is replaced, the curves' arrays
    // included: a failure then leaves the chart exactly as it was, with every
    // curve still in step with the time ring.
    auto ring = Allocate<std::uint32_t>(newCapacity);
    if (!ring)
        return false;
    auto points = Allocate<QPoint>(newPoints);
    if (!points)
        return false;
    auto columns = Allocate<int>(newPoints);
    if (!columns)
        return false;
    std::vector<std::unique_ptr<SampleSlot[]>> arrays;
    arrays.reserve(curves_.size());
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        arrays.push_back(Allocate<SampleSlot>(std::size_t(newCapacity) + 1));
        if (!arrays.back())
            return false;
    }

    // The stored order, oldest first: Head .. Count-1 then 0 .. Head-1 after
    // the ring has wrapped, 0 .. Count-1 before. The newest m are kept.
    const std::uint32_t count = std::min(Count, ringSize_);
    const std::uint32_t head = Head <= count ? Head : 0;
    const std::uint32_t m = std::min(count, newCapacity);
    auto storedSlot = [&](std::uint32_t p) { return p < count - head ? head + p : p - (count - head); };

    for (std::uint32_t j = 0; j < m; ++j)
        ring[j] = timeRing_[storedSlot(count - m + j)];
    std::unique_ptr<std::uint8_t[]> gaps;
    std::uint32_t gapSlots = 0;
    if (gapSlots_ > 0 && gaps_) {
        gaps = Allocate<std::uint8_t>(newCapacity);
        if (!gaps)
            return false;
        for (std::uint32_t j = 0; j < m; ++j) {
            gaps[j] = gaps_[storedSlot(count - m + j)];
            gapSlots += gaps[j];
        }
    }
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        const CurveRecord& curve = curves_[c];
        SampleSlot* dst = arrays[c].get();
        if (curve.samples) {
            for (std::uint32_t j = 0; j < m; ++j) {
                const std::uint32_t slot = storedSlot(count - m + j);
                if (slot < curve.capacity)
                    dst[j] = curve.samples[slot];
            }
        }
    }

    timeRing_ = std::move(ring);
    ringSize_ = newCapacity;
    gaps_ = std::move(gaps);
    gapSlots_ = gapSlots;
    points_ = std::move(points);
    columns_ = std::move(columns);
    pointsSize_ = newPoints;
    for (std::size_t c = 0; c < curves_.size(); ++c) {
        curves_[c].samples = std::move(arrays[c]);
        curves_[c].capacity = newCapacity;
    }
    return true;
}

bool CRealTimeGraph::SetWindowLength(std::uint32_t n)
{
    // The history must have been rebuilt for this length (ResizeHistory(4n)):
    // otherwise the ring and the new capacity would disagree.
    const std::uint64_t capacity = 4ull * n + 1;
    if (capacity != ringSize_ || std::uint64_t(n) + 1 > pointsSize_)
        return false;
    if (n == WindowIntervals) {
        Head = 0;  // the buffers are already oldest first
        return true;
    }
    const std::uint32_t interval = IntervalSeconds();
    const bool growing = n > WindowIntervals;
    // Before the first reading there is no newest sample: its time is 0, not
    // a wrap-around to four billion.
    const std::uint32_t newestSec = ElapsedSeconds >= interval ? ElapsedSeconds - interval : 0;

    Live = true;
    WindowIntervals = n;
    TimeSpan = interval * n;
    PointsPerWindow = n + 1;
    CursorTimeSec = newestSec;
    Capacity = std::uint32_t(capacity);
    Head = 0;
    const std::uint32_t spanMs = TimeSpan * 1000u;
    if (growing) {
        CursorIndex = Count < n + 1 ? Count : n;
        WindowEndMs = std::max(WindowEndMs, spanMs);
    } else {
        Count = std::min(Count, Capacity);
        CursorIndex = Count >= n + 1 ? n : Count;
        WindowEndMs = std::max(spanMs, newestSec * 1000u);
    }
    WindowStartMs = WindowEndMs - spanMs;
    // The time axis, the cursor and the curves all count the window's
    // points from its left edge: a window that the stored readings do not
    // fill must begin at the oldest of them (now in slot 0), or the curves
    // would stand elsewhere than the labels and the cursor say; one they
    // fill ends at the newest.
    if (Count > 0 && Count < ringSize_ + 1) {
        const std::uint32_t oldest = timeRing_[0];
        const std::uint32_t newest = timeRing_[Count - 1];
        if (Count < n + 1) {
            WindowStartMs = oldest;
            WindowEndMs = oldest + spanMs;
        } else if (newest >= spanMs) {
            WindowEndMs = newest;
            WindowStartMs = newest - spanMs;
        }
    }
    SetXRangeMs(WindowStartMs, WindowEndMs);
    return true;
}

GraphRect CRealTimeGraph::GetSliderRect()
{
    SliderRect = graphmath::sliderRect(layout_.plot, SliderHeight);
    return SliderRect;
}

GraphRect CRealTimeGraph::PlotInvalidRect() const
{
    return graphmath::plotInvalidRect(layout_.plot, layout_.chart);
}

GraphRect CRealTimeGraph::TimeAxisInvalidRect() const
{
    return graphmath::timeAxisInvalidRect(layout_.plot, layout_.chart);
}

void CRealTimeGraph::InvalidatePlot(QWidget* window) const
{
    if (!window)
        return;
    window->update(PlotInvalidRect().toQRect());
    window->update(TimeAxisInvalidRect().toQRect());
}
