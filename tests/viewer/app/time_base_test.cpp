// The plot view's time base against what the curves, the cursor and the time
// labels show: a window made longer after the ring has wrapped, readings that
// did not come (an outage, a stop), and stored readings read again after a
// change of unit or axis range. Readings go straight into the view with a
// clock the test moves, so the sensor's own timing plays no part.

#include "ViewerTestSupport.h"

#include "viewer/app/CKelViewView.h"
#include "viewer/app/CPlotSettingsDlg.h"
#include "viewer/app/CRTForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

using namespace kel::test;

namespace {

const QRgb kRed = qRgb(255, 0, 0);

class TimeBase : public ViewerFixture {
protected:
    // The view restarted at `interval` seconds with `window` intervals, and a
    // clock that only moves when the test says so.
    CKelViewView* Start(short interval, int window)
    {
        StartViewer(0);
        CKelViewView* view = frame_->PlotView();
        view->SetClock([this] { return now_; });
        view->Restart(interval, window);
        return view;
    }
    // Readings every `intervalMs` of the clock, from the clock's present time.
    void Readings(CKelViewView* view, int n, qint64 intervalMs, float concentration = 250.0f)
    {
        for (int i = 0; i < n; ++i) {
            view->NewReading(concentration, 95.0f, 20.0f);
            now_ += intervalMs;
        }
    }
    QImage Picture(CKelViewView* view, std::vector<DrawnText>* texts = nullptr)
    {
        QImage image(view->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        view->Chart().SetTextLog(texts);
        {
            QPainter p(&image);
            view->DrawChart(p, view->rect(), false);
        }
        view->Chart().SetTextLog(nullptr);
        return image;
    }
    qint64 now_ = 1000000;
};

QString cell(CMainFrame& frame, int row, int column)
{
    QTableWidgetItem* item = frame.Form()->Grid()->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

TEST_F(TimeBase, ALongerWindowAfterTheRingWrappedShowsCurvesCursorAndLabelsTogether)
{
    // Seven minutes at 2 s in a one-minute window (four minutes of history),
    // then a ten-minute window.
    CKelViewView* view = Start(2, 30);
    CRealTimeGraph& chart = view->Chart();
    Readings(view, 210, 2000);
    ASSERT_EQ(chart.GetSampleCount(), 121u);
    view->SetWindowLength(2, 300);

    // The window begins at the oldest reading kept (2:58) ...
    EXPECT_EQ(chart.XMin, 178000.0);
    EXPECT_EQ(chart.XMax, 778000.0);
    const std::uint32_t newest = chart.TimeStampAt(chart.GetSampleCount() - 1);
    EXPECT_EQ(newest, 418000u);
    // ... the cursor stands on the newest reading and names it ...
    const std::optional<int> cursor = graphmath::cursorX(chart.PlotRect().left, chart.PlotRect().right,
                                                         chart.Count, chart.PointsPerWindow, chart.CursorIndex);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_NEAR(*cursor, chart.MapX(newest), 1);
    view->RefreshValuesAtCursor();
    EXPECT_EQ(chart.CursorTimeSec, 418u);
    // ... and the time labels stand where the curve has those times.
    std::vector<DrawnText> texts;
    Picture(view, &texts);
    QStringList labels;
    for (const DrawnText& t : texts)
        if (t.rect.top() > chart.PlotRect().bottom && t.text.count(QLatin1Char(':')) == 2
            && !t.text.contains(QLatin1Char('(')))
            labels << t.text;
    EXPECT_EQ(labels, (QStringList{"0:3:20", "0:5:0", "0:6:40"}));

    // The next reading lands right of the newest, and the cursor follows it
    // while the window fills.
    Readings(view, 1, 2000);
    EXPECT_EQ(chart.TimeStampAt(chart.GetSampleCount() - 1), 420000u);
    EXPECT_EQ(chart.CursorTimeSec, 420u);
    view->RefreshValuesAtCursor();
    EXPECT_EQ(chart.CursorTimeSec, 420u);
}

TEST_F(TimeBase, ReadingsThatDidNotComeAreEmptySamplesAndTheCurveBreaks)
{
    CKelViewView* view = Start(2, 60);
    CRealTimeGraph& chart = view->Chart();
    Readings(view, 3, 2000);     // 0, 2 and 4 s
    // Late by up to half an interval: no gap.
    now_ += 900;
    Readings(view, 1, 2000);     // 6 s, 2.9 s after the one before
    EXPECT_EQ(chart.GetSampleCount(), 4u);
    // Ten seconds of silence: four readings missing, then two more.
    now_ += 8000 - 900;
    Readings(view, 2, 2000);
    ASSERT_EQ(chart.GetSampleCount(), 10u);
    for (std::uint32_t slot = 4; slot < 8; ++slot) {
        EXPECT_FALSE(chart.GetCurve(0)->samples[slot].valid) << slot;
        EXPECT_EQ(chart.TimeStampAt(slot), slot * 2000) << "the clock counts on through the gap";
    }
    EXPECT_TRUE(chart.GetCurve(0)->samples[8].valid);
    EXPECT_EQ(chart.TimeStampAt(8), 16000u);
    EXPECT_EQ(chart.LapseTimeSec, 20u);
    // The cursor still names the newest reading.
    EXPECT_EQ(chart.CursorTimeSec, 18u);
    view->RefreshValuesAtCursor();
    EXPECT_EQ(chart.CursorTimeSec, 18u);

    // No line through the silence: the concentration's row is red up to the
    // reading at 6 s and again from 16 s, not in between.
    const QImage image = Picture(view);
    const int row = chart.MapY(150.0);
    auto red = [&](int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x)
            n += image.pixel(x, row) == kRed;
        return n;
    };
    EXPECT_GT(red(chart.MapX(0) + 1, chart.MapX(6000)), 10);
    EXPECT_EQ(red(chart.MapX(6000) + 2, chart.MapX(16000) - 2), 0);
    EXPECT_GT(red(chart.MapX(16000), chart.MapX(18000) - 1), 5);

    // A stop of an hour (longer than the history) moves the clock on by the
    // hour and leaves only empty samples before the next reading.
    now_ += 3600 * 1000;
    Readings(view, 1, 2000);
    EXPECT_EQ(chart.TimeStampAt(chart.Head == 0 ? chart.Count - 1 : chart.Head - 1), 20000u + 3600000u);
    EXPECT_EQ(chart.LapseTimeSec, 20u + 3600u + 2u);
}

TEST_F(TimeBase, NoGapsWhileTheSensorDoesNotSampleOnItsOwn)
{
    // Interval 0: the chart's 2 s are a stand-in, readings come when asked.
    StartViewer(0);
    CKelViewView* view = frame_->PlotView();
    view->SetClock([this] { return now_; });
    view->Restart(0, 60);
    Readings(view, 3, 60000);
    EXPECT_EQ(view->Chart().GetSampleCount(), 3u);
}

TEST_F(TimeBase, AChangeOfUnitOrAxisRangeReadsTheStoredPointsAgain)
{
    CKelViewView* view = Start(2, 60);
    CRealTimeGraph& chart = view->Chart();
    Readings(view, 3, 2000, 274.0f);
    {
        // Concentration in mg/l on an axis of 0..16, temperature on 10..25.
        CPlotSettingsDlg dialog(view, frame_.get());
        auto* unit = dialog.findChild<QComboBox*>("1016");
        unit->setCurrentIndex(unit->findText("mg/l"));
        auto type = [&](const char* field, const QString& text) {
            auto* edit = dialog.findChild<QLineEdit*>(field);
            edit->setText(text);
            emit edit->textEdited(text);  // as typed
        };
        type("1014", "0");
        type("1015", "16");
        dialog.findChild<QPushButton*>("1019")->click();
        dialog.findChild<QComboBox*>("1007")->setCurrentIndex(2);
        type("1014", "10");
        type("1015", "25");
        dialog.findChild<QPushButton*>("1019")->click();
    }
    ASSERT_EQ(chart.GetCurve(0)->unit, "mg/l");
    ASSERT_EQ(chart.GetCurve(2)->axisMin, 10.0);
    // 274 µM is 8.768 mg/l: the old points and a new one lie on one level.
    const double level = 274.0 / 31.25 / 16.0 * 300.0;
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_NEAR(chart.GetCurve(0)->samples[slot].value, level, 1e-4) << slot;
    EXPECT_EQ(cell(*frame_, 1, CRTForm::kValueColumn), "8.7680");
    // 20 °C on the 10..25 axis: 200 on the common scale, before and after.
    EXPECT_NEAR(chart.GetCurve(2)->samples[0].value, 200.0, 1e-9);
    Readings(view, 1, 2000, 274.0f);
    EXPECT_NEAR(chart.GetCurve(0)->samples[3].value, level, 1e-4);
    EXPECT_NEAR(chart.GetCurve(2)->samples[3].value, 200.0, 1e-9);
}
