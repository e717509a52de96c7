// The chart's data model: time base, ring, scrolling, pages, cursor slots,
// resizing the history, and the refusals that keep it consistent.
#include "ChartFixture.h"
#include "viewer/chart/RingMath.h"

#include <gtest/gtest.h>

#include <vector>

using charttest::feed;
using charttest::feedSame;
using charttest::prepare;

namespace {

// The value stored with each reading is its reading number, so every slot
// can be checked against its time stamp: reading n has time (n - 1) x interval.
void feedNumbered(CRealTimeGraph& g, int readings)
{
    for (int i = 0; i < readings; ++i) {
        const double n = g.ElapsedSeconds / g.IntervalSeconds() + 1;
        feed(g, {n, n * 2, n * 3});
    }
}

// Every written slot: the curves hold the reading whose time stamp is in the slot.
void expectInStep(const CRealTimeGraph& g)
{
    const std::uint32_t interval = g.IntervalSeconds();
    for (std::uint32_t s = 0; s < g.Count; ++s) {
        const double n = g.TimeStampAt(s) / 1000.0 / interval + 1;
        for (int c = 0; c < g.GetCurveCount(); ++c) {
            const SampleSlot& slot = g.GetCurve(c)->samples[s];
            ASSERT_TRUE(slot.valid) << "slot " << s << " curve " << c;
            ASSERT_EQ(slot.value, n * (c + 1)) << "slot " << s << " curve " << c;
        }
    }
}

// Time stamps of the slots in stored order, oldest first, in seconds.
std::vector<std::uint32_t> storedSeconds(const CRealTimeGraph& g)
{
    std::vector<std::uint32_t> out;
    const std::uint32_t head = g.Count == g.Capacity ? g.Head % g.Capacity : 0;
    for (std::uint32_t i = 0; i < g.Count; ++i)
        out.push_back(g.TimeStampAt((head + i) % g.Capacity) / 1000);
    return out;
}

std::vector<std::uint32_t> secondsRange(std::uint32_t first, std::uint32_t count, std::uint32_t step)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < count; ++i)
        out.push_back(first + i * step);
    return out;
}

// Refuses the allocation with the given number (counted from 1 after arm()).
class FailingChart : public CRealTimeGraph {
public:
    void arm(int failAt)
    {
        calls_ = 0;
        failAt_ = failAt;
    }
    int calls() const { return calls_; }

protected:
    bool MayAllocate(std::size_t) override { return ++calls_ != failAt_; }

private:
    int calls_ = 0;
    int failAt_ = 0;
};

}  // namespace

TEST(ChartTimeBase, CapacityPointsAndWindow)
{
    struct Case {
        int interval, intervals;
        std::uint32_t span, capacity, points;
    } cases[] = {
        {2, 60, 120, 241, 61},
        {5, 30, 150, 121, 31},
        {1, 86400, 86400, 345601, 86401},
        {93, 30, 2790, 121, 31},
        {15300, 60, 918000, 241, 61},
        {0, 60, 60, 241, 61},    // an interval of 0 is taken as 1 s
        {-4, 10, 10, 41, 11},
        {2, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " x " << c.intervals);
        CRealTimeGraph g;
        g.SetTimeBase(c.interval, c.intervals);
        g.Layout(GraphRect{0, 0, 800, 600});
        ASSERT_TRUE(g.InitialSetting(0, 6, true));
        EXPECT_EQ(g.TimeSpan, c.span);
        EXPECT_EQ(g.Capacity, c.capacity);
        EXPECT_EQ(g.PointsPerWindow, c.points);
        EXPECT_EQ(g.XMin, 0.0);
        EXPECT_EQ(g.XMax, c.span * 1000.0);
        EXPECT_EQ(g.XUnitsPerPixel, c.span * 1000.0 / 600);
        EXPECT_TRUE(g.Live);
        EXPECT_EQ(g.Count, 0u);
        EXPECT_EQ(g.TimeDivisions, 6u);
    }
}

TEST(ChartTimeBase, ClockAdvancesByTheInterval)
{
    for (int interval : {1, 2, 93, 15300}) {
        CRealTimeGraph g;
        prepare(g, interval, 60);
        feedSame(g, 3, 10);
        EXPECT_EQ(g.ElapsedSeconds, 3u * interval);
        EXPECT_EQ(g.LapseTimeSec, 3u * interval);
        EXPECT_EQ(g.TimeStampAt(2), 2000u * interval);
        EXPECT_EQ(g.IntervalSeconds(), std::uint32_t(interval));
    }
}

TEST(ChartWindow, ScrollsWhenASamplePassesTheRightEdge)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedSame(g, 1, 5);
    EXPECT_EQ(g.WindowStartMs, 0u);
    EXPECT_EQ(g.WindowEndMs, 120000u);
    feedSame(g, 60, 5);  // the 61st sample lands on the right edge: no scroll yet
    EXPECT_EQ(g.WindowEndMs, 120000u);
    feedSame(g, 1, 5);   // the 62nd, t = 122000
    EXPECT_EQ(g.WindowStartMs, 2000u);
    EXPECT_EQ(g.WindowEndMs, 122000u);
    EXPECT_EQ(g.XMin, 2000.0);
    EXPECT_EQ(g.XMax, 122000.0);
}

TEST(ChartRing, WrapsWithTheCurvesInStep)
{
    struct Case {
        int readings;
        std::uint32_t count, head;
    } cases[] = {
        {1, 1, 0}, {61, 61, 0}, {241, 241, 0}, {242, 241, 1}, {482, 241, 241}, {483, 241, 1}, {1000, 241, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        CRealTimeGraph g;
        prepare(g, 2, 60);
        feedNumbered(g, c.readings);
        EXPECT_EQ(g.Count, c.count);
        EXPECT_EQ(g.Head, c.head);
        expectInStep(g);
        // The oldest stored reading first, the newest last.
        EXPECT_EQ(storedSeconds(g), secondsRange(2 * (c.readings - c.count), c.count, 2));
    }
    // The 242nd reading: time stamp and values in slot 0, valid.
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedNumbered(g, 242);
    EXPECT_EQ(g.TimeStampAt(0), 241u * 2000u);
    EXPECT_EQ(g.GetCurve(0)->samples[0].value, 242.0);
}

TEST(ChartRing, VisibleSlots)
{
    using ringmath::RingState;
    struct Case {
        RingState s;
        std::uint32_t a0, a1, b0, b1;
    } cases[] = {
        // live, head, count, capacity, points, intervals, page start, page end
        {{true, 0, 10, 241, 61, 60, 0, 0}, 0, 10, 0, 0},
        {{true, 0, 61, 241, 61, 60, 0, 0}, 0, 61, 0, 0},
        {{true, 0, 100, 241, 61, 60, 0, 0}, 39, 100, 0, 0},
        {{true, 1, 241, 241, 61, 60, 0, 0}, 181, 241, 0, 1},
        {{true, 60, 241, 241, 61, 60, 0, 0}, 240, 241, 0, 60},
        {{true, 61, 241, 241, 61, 60, 0, 0}, 0, 61, 0, 0},
        {{true, 241, 241, 241, 61, 60, 0, 0}, 180, 241, 0, 0},
        {{false, 5, 241, 241, 61, 60, 65, 125}, 65, 126, 0, 0},
        {{false, 5, 241, 241, 61, 60, 180, 240}, 180, 241, 0, 0},
        {{false, 5, 241, 241, 61, 60, 200, 19}, 200, 241, 0, 20},
    };
    for (const Case& c : cases) {
        const ringmath::VisibleSlots v = ringmath::visibleSlots(c.s);
        EXPECT_EQ(v.part[0].first, c.a0) << c.s.head << " " << c.s.count << " " << c.s.pageStart;
        EXPECT_EQ(v.part[0].end, c.a1) << c.s.head << " " << c.s.count << " " << c.s.pageStart;
        EXPECT_EQ(v.part[1].size(), c.b1 - c.b0) << c.s.head << " " << c.s.count << " " << c.s.pageStart;
        if (c.s.count >= c.s.points) {
            EXPECT_EQ(v.size(), c.s.points);
        }
    }
}

TEST(ChartCursor, SampleUnderTheCursor)
{
    struct Case {
        int readings;
        std::uint32_t cursor;
        std::uint32_t slot;
        std::uint32_t seconds;
    } cases[] = {
        {0, 0, 0, 0},
        {10, 9, 9, 18},      // filling: the cursor index is the slot
        {61, 60, 60, 120},   // full window, right edge: the newest
        {61, 0, 0, 0},
        {100, 60, 99, 198},  // N <= Count < Capacity
        {100, 30, 69, 138},
        {241, 60, 240, 480},
        {242, 60, 0, 482},   // wrapped: (Head - N + c) mod Capacity
        {242, 0, 181, 362},
        {300, 60, 58, 598},
        {482, 60, 240, 962}, // Head = Capacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        CRealTimeGraph g;
        prepare(g, 2, 60);
        feedNumbered(g, c.readings);
        g.CursorIndex = c.cursor;
        std::uint32_t ms = 12345;
        EXPECT_EQ(g.GetCursorSample(ms), c.slot);
        EXPECT_EQ(ms, c.seconds * 1000);
    }
}

TEST(ChartCursor, ReadoutsFollowTheReadingsAndSurviveARestart)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedSame(g, 10, 1);
    EXPECT_EQ(g.CursorIndex, 10u);
    EXPECT_EQ(g.CursorTimeSec, 18u);  // the tenth reading's time stamp
    EXPECT_EQ(g.LapseTimeSec, 20u);
    ASSERT_TRUE(g.InitialSetting(0, 6, true));
    EXPECT_EQ(g.CursorTimeSec, 0u);
    EXPECT_EQ(g.LapseTimeSec, 20u);   // kept until the first new reading
    EXPECT_EQ(g.ElapsedSeconds, 0u);
}

TEST(ChartPages, HistoryPagesShareTheirBoundarySample)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedNumbered(g, 300);  // wrapped, Head = 59
    ASSERT_EQ(g.Head, 59u);
    g.Live = false;
    const std::uint32_t oldest = 2 * (300 - 241);
    for (std::uint32_t page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        g.PageIndex = page;
        g.UpdatePageRange();
        EXPECT_EQ(g.PageStartSlot, (59 + page * 60) % 241);
        EXPECT_EQ(g.PageEndSlot, (59 + page * 60 + 60) % 241);
        EXPECT_EQ(g.XMin, (oldest + page * 120) * 1000.0);
        EXPECT_EQ(g.XMax, (oldest + page * 120 + 120) * 1000.0);
        std::uint32_t ms = 0;
        g.CursorIndex = 60;
        EXPECT_EQ(g.GetCursorSample(ms), g.PageEndSlot);
    }
    // A page moves on by one slot with every new reading.
    g.PageIndex = 1;
    g.UpdatePageRange();
    const std::uint32_t start = g.PageStartSlot;
    feedNumbered(g, 1);
    EXPECT_EQ(g.PageStartSlot, start + 1);
    EXPECT_EQ(g.XMin, g.TimeStampAt(start + 1));
    // Back to live: the window ends on the newest sample.
    g.Live = true;
    g.UpdatePageRange();
    EXPECT_EQ(g.XMax, 600000.0);
}

// A history page moves on by one slot per reading, round the ring: its ends
// go from the last slot back to slot 0, never past the ring (where no time
// stamp is, and the time axis would jump to 0 for a reading).
TEST(ChartPages, APageMovingRoundTheRingWrapsAtItsEnd)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedNumbered(g, 300);
    g.Live = false;
    g.PageIndex = 0;
    g.UpdatePageRange();
    for (std::uint32_t reading = 0; reading < g.Capacity + 2; ++reading) {
        SCOPED_TRACE(reading);
        const std::uint32_t start = g.PageStartSlot;
        const std::uint32_t end = g.PageEndSlot;
        feedNumbered(g, 1);
        ASSERT_EQ(g.PageStartSlot, (start + 1) % g.Capacity);
        ASSERT_EQ(g.PageEndSlot, (end + 1) % g.Capacity);
        // Both edges on real samples: the page spans its 60 intervals.
        ASSERT_EQ(g.XMin, g.TimeStampAt(g.PageStartSlot));
        ASSERT_EQ(g.XMax - g.XMin, 120000.0);
    }
}

TEST(ChartHistory, ResizeKeepsTheNewestSamplesOldestFirst)
{
    struct Case {
        int readings;
        std::uint32_t newIntervals;
        std::uint32_t count, cursor;
    } cases[] = {
        {50, 30, 50, 30},     // shrink before the ring wrapped
        {20, 30, 20, 20},     // shrink while the new window is still filling
        {300, 30, 121, 30},   // shrink after the wrap: the newest 121
        {300, 120, 241, 120}, // grow after the wrap: everything, oldest first
        {100, 120, 100, 100}, // grow before the wrap
        {300, 60, 241, 60},   // same length: only the order changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readings << " -> " << c.newIntervals);
        CRealTimeGraph g;
        prepare(g, 2, 60);
        feedNumbered(g, c.readings);
        const std::vector<std::uint32_t> before = storedSeconds(g);
        ASSERT_TRUE(g.ResizeHistory(4 * c.newIntervals));
        ASSERT_TRUE(g.SetWindowLength(c.newIntervals));
        EXPECT_EQ(g.Capacity, 4 * c.newIntervals + 1);
        EXPECT_EQ(g.Head, 0u);
        EXPECT_EQ(g.Count, c.count);
        EXPECT_EQ(g.CursorIndex, c.cursor);
        EXPECT_EQ(storedSeconds(g), std::vector<std::uint32_t>(before.end() - c.count, before.end()));
        expectInStep(g);
        // The next reading goes where it belongs and keeps the ring in step.
        feedNumbered(g, 1);
        expectInStep(g);
        EXPECT_EQ(storedSeconds(g).back(), 2u * c.readings);
        if (c.count == g.Capacity) {
            EXPECT_EQ(g.Head, 1u);  // it overwrote the oldest
        }
    }
}

TEST(ChartHistory, WindowFieldsAfterAChangeOfLength)
{
    CRealTimeGraph g;
    prepare(g, 2, 60);
    feedNumbered(g, 100);  // ElapsedSeconds 200, newest at 198 s
    ASSERT_TRUE(g.ResizeHistory(120));
    ASSERT_TRUE(g.SetWindowLength(30));
    EXPECT_EQ(g.TimeSpan, 60u);
    EXPECT_EQ(g.PointsPerWindow, 31u);
    EXPECT_EQ(g.CursorTimeSec, 198u);
    EXPECT_EQ(g.WindowEndMs, 198000u);
    EXPECT_EQ(g.WindowStartMs, 138000u);
    EXPECT_TRUE(g.Live);

    ASSERT_TRUE(g.ResizeHistory(800));
    ASSERT_TRUE(g.SetWindowLength(200));
    EXPECT_EQ(g.TimeSpan, 400u);
    EXPECT_EQ(g.WindowEndMs, 400000u);  // max(old end, new span)
    EXPECT_EQ(g.WindowStartMs, 0u);
}

TEST(ChartHistory, ChangingTheLengthBeforeAnyReadingKeepsTimeZero)
{
    // No reading yet: the newest sample's time is 0, not 0 - interval wrapped
    // round to 4294967294 s, which would put the window where no sample can reach.
    CRealTimeGraph g;
    prepare(g, 2, 60);
    ASSERT_TRUE(g.ResizeHistory(120));
    ASSERT_TRUE(g.SetWindowLength(30));
    EXPECT_EQ(g.CursorTimeSec, 0u);
    EXPECT_EQ(g.WindowStartMs, 0u);
    EXPECT_EQ(g.WindowEndMs, 60000u);
    feedSame(g, 31, 1);
    EXPECT_EQ(g.WindowEndMs, 60000u);
    ASSERT_TRUE(g.ResizeHistory(480));
    ASSERT_TRUE(g.SetWindowLength(120));
    EXPECT_EQ(g.CursorTimeSec, 60u);
}

TEST(ChartHistory, IntervalsThatDoNotInvertExactly)
{
    // 1 / (1 / 93.0) is just below 93: the window must still span 93 s per interval.
    CRealTimeGraph g;
    prepare(g, 93, 30);
    feedSame(g, 5, 1);
    ASSERT_TRUE(g.ResizeHistory(40));
    ASSERT_TRUE(g.SetWindowLength(10));
    EXPECT_EQ(g.TimeSpan, 930u);
    EXPECT_EQ(g.CursorTimeSec, 4u * 93u);
}

TEST(ChartHistory, RefusalsLeaveEverythingAsItWas)
{
    {
        CRealTimeGraph g;  // no buffers yet
        g.SetTimeBase(2, 60);
        g.AddCurve(0xFF, 0, 300, "a", "", "", 0, 300, 0, 0);
        EXPECT_FALSE(g.ResizeHistory(120));
    }
    {
        CRealTimeGraph g;
        prepare(g, 2, 60, 0);  // no curve
        EXPECT_FALSE(g.ResizeHistory(120));
    }
    {
        // A length the buffers were not rebuilt for would let the ring index
        // run past its allocation: refused.
        CRealTimeGraph g;
        prepare(g, 2, 60);
        feedNumbered(g, 100);
        EXPECT_FALSE(g.SetWindowLength(30));
        ASSERT_TRUE(g.ResizeHistory(120));
        EXPECT_FALSE(g.SetWindowLength(31));
        EXPECT_TRUE(g.SetWindowLength(30));
    }
}

TEST(ChartHistory, FailedAllocationChangesNothing)
{
    // ResizeHistory with three curves allocates: time ring, point buffer,
    // column buffer, then one array per curve. Fail each one in turn.
    for (int failAt = 1; failAt <= 6; ++failAt) {
        SCOPED_TRACE(failAt);
        FailingChart g;
        prepare(g, 2, 60);
        feedNumbered(g, 300);
        const std::vector<std::uint32_t> before = storedSeconds(g);
        const SampleSlot* arrays[3] = {g.GetCurve(0)->samples.get(), g.GetCurve(1)->samples.get(),
                                       g.GetCurve(2)->samples.get()};
        g.arm(failAt);
        EXPECT_FALSE(g.ResizeHistory(120));
        EXPECT_EQ(g.calls(), failAt);
        EXPECT_EQ(storedSeconds(g), before);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(g.GetCurve(c)->samples.get(), arrays[c]);
            EXPECT_EQ(g.GetCurve(c)->capacity, 241u);
        }
        EXPECT_FALSE(g.SetWindowLength(30));
        feedNumbered(g, 5);  // the chart goes on as before
        expectInStep(g);
        g.arm(0);
        EXPECT_TRUE(g.ResizeHistory(120));
    }
}

TEST(ChartSetup, InitialSettingAllocationFailures)
{
    FailingChart g;
    g.SetTimeBase(2, 60);
    g.arm(1);  // the time ring
    EXPECT_FALSE(g.InitialSetting(0, 6, true));
    g.arm(2);  // the point buffer: the time ring goes too
    EXPECT_FALSE(g.InitialSetting(0, 6, true));
    std::uint32_t ms = 7;
    EXPECT_EQ(g.GetCursorSample(ms), 0u);
    EXPECT_EQ(ms, 0u);
    g.AddCurve(0xFF, 0, 300, "a", "", "", 0, 300, 0, 0);
    g.SetCurveValue(0, 1.0);
    g.AddTimeStamp(0);  // no ring: nothing to write, nothing breaks
    EXPECT_FALSE(g.ResizeHistory(120));
    g.arm(0);
    EXPECT_TRUE(g.InitialSetting(0, 6, true));
}

TEST(ChartSetup, BackwardDrawingAsksTheUser)
{
    CRealTimeGraph g;
    g.SetTimeBase(2, 60);
    int asked = 0;
    bool answer = false;
    QString caption, text;
    g.SetQuestionHandler([&](const QString& c, const QString& t) {
        ++asked;
        caption = c;
        text = t;
        return answer;
    });
    EXPECT_FALSE(g.InitialSetting(100000, 6, false));  // 120000 > 100000, user says No
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(caption, "From InitialSetting() ...");
    EXPECT_EQ(text, "<1000 * TimeSpan - StartTime> must be positive value\n"
                    "in initial backward drawing. Changed to foreward drawing?");
    answer = true;
    ASSERT_TRUE(g.InitialSetting(100000, 6, false));  // Yes: drawn forward
    EXPECT_EQ(g.WindowStartMs, 100000u);
    EXPECT_EQ(g.WindowEndMs, 220000u);
    ASSERT_TRUE(g.InitialSetting(500000, 6, false));  // room enough: backward, no question
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(g.WindowStartMs, 380000u);
    EXPECT_EQ(g.WindowEndMs, 500000u);
    EXPECT_EQ(g.PointsPerWindow, 61u);
}

TEST(ChartSetup, RangeRefusal)
{
    CRealTimeGraph g;
    EXPECT_TRUE(g.SetRange(0, 0, 100, 300));
    EXPECT_FALSE(g.SetRange(0, 5, 100, 5));
    EXPECT_FALSE(g.SetRange(1, 10, 2, 5));
    EXPECT_EQ(g.YMin, 0.0);
    EXPECT_EQ(g.YMax, 300.0);
    EXPECT_EQ(g.XMax, 100.0);
    EXPECT_TRUE(g.SetRange(50, -1, 10, 1));  // the x pair is not checked
    g.SetYRange(5, 1);                       // nor is SetYRange
    EXPECT_EQ(g.YMin, 5.0);
}

TEST(ChartCurves, AddAndRemove)
{
    CRealTimeGraph g;
    prepare(g, 2, 60, 0);
    EXPECT_FALSE(g.RemoveCurve(0));
    EXPECT_TRUE(g.AddCurve(0x0000FF, 0, 300, "a", "0 - 500 µM", "µM", 0, 300, -1, 0));
    EXPECT_TRUE(g.AddCurve(0x00FF00, 0, 300, "b", "", "%", 0, 300, 7, 2));
    EXPECT_TRUE(g.AddCurve(0xFF0000, 0, 300, "c", "", "°C", 0, 30, 1, 0));
    EXPECT_EQ(g.GetCurve(0)->penStyle, 0);
    EXPECT_EQ(g.GetCurve(1)->penStyle, 2);
    EXPECT_EQ(g.GetCurve(1)->penWidth, 2);
    EXPECT_EQ(g.GetCurve(0)->capacity, 241u);
    EXPECT_EQ(g.GetCurve(0)->rangeText, "0 - 500 µM");
    EXPECT_FALSE(g.RemoveCurve(3));
    EXPECT_FALSE(g.RemoveCurve(-1));
    EXPECT_EQ(g.GetCurve(3), nullptr);
    EXPECT_TRUE(g.RemoveCurve(1));
    ASSERT_EQ(g.GetCurveCount(), 2);
    EXPECT_EQ(g.GetCurve(1)->name, "c");
}

TEST(ChartCurves, ACurveAddedLaterStartsInvalid)
{
    CRealTimeGraph g;
    prepare(g, 2, 60, 1);
    feedSame(g, 5, 1);
    ASSERT_TRUE(g.AddCurve(0xFF, 0, 300, "late", "", "", 0, 300, 0, 0));
    feed(g, {2, 3});
    const CurveRecord* late = g.GetCurve(1);
    for (int s = 0; s < 5; ++s)
        EXPECT_FALSE(late->samples[s].valid) << s;
    EXPECT_TRUE(late->samples[5].valid);
    EXPECT_EQ(late->samples[5].value, 3.0);
}

TEST(ChartCurves, FailedAllocationKeepsTheList)
{
    FailingChart g;
    prepare(g, 2, 60, 1);
    g.arm(1);
    EXPECT_FALSE(g.AddCurve(0xFF, 0, 300, "x", "", "", 0, 300, 0, 0));
    EXPECT_EQ(g.GetCurveCount(), 1);
    g.arm(1);
    EXPECT_FALSE(g.ResetCurveBuffers());
    feedSame(g, 2, 1);  // a curve without its array is skipped, not written
    EXPECT_EQ(g.GetCurve(0)->samples, nullptr);
    g.arm(0);
    EXPECT_TRUE(g.ResetCurveBuffers());
    EXPECT_EQ(g.GetCurve(0)->capacity, 241u);
}

TEST(ChartTimeAxis, LabelStep)
{
    struct Case {
        int interval, intervals, divisions;
        std::uint32_t step;
    } cases[] = {
        {2, 60, 6, 20}, {1, 86400, 6, 14400}, {1, 5, 6, 1}, {2, 0, 6, 1}, {2, 60, 0, 1}, {2, 60, -1, 1},
    };
    for (const Case& c : cases) {
        CRealTimeGraph g;
        g.SetTimeBase(c.interval, c.intervals);
        ASSERT_TRUE(g.InitialSetting(0, c.divisions, true));
        EXPECT_EQ(g.LabelStepSeconds(), c.step) << c.intervals << " " << c.divisions;
    }
}
