// The plot view with the real control and the simulated sensor: a reading's
// way to the chart's samples, the value column and the cursor; the units,
// curves shown and hidden, the history slider, and printing.

#include "ViewerTestSupport.h"

#include "viewer/app/CKelViewView.h"
#include "viewer/app/CPlotSettingsDlg.h"
#include "viewer/app/CPlotSlider.h"
#include "viewer/app/CRTForm.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>

using namespace kel::test;

namespace {

QString cell(CMainFrame& frame, int row, int column)
{
    QTableWidgetItem* item = frame.Form()->Grid()->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

double stored(CRealTimeGraph& chart, int curve, std::uint32_t slot)
{
    return chart.GetCurve(curve)->samples[slot].value;
}

void releaseAt(CPlotSlider* slider, int position)
{
    slider->setValue(position);
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
}

}  // namespace

class PlotView : public ViewerFixture {};

TEST_F(PlotView, AReadingBecomesOneCommonScaleSamplePerCurveTheValueColumnAndTheCursor)
{
    StartViewer(0);
    CRealTimeGraph& chart = frame_->PlotView()->Chart();
    Feed(250.5, 95.2, 15.0);
    EXPECT_EQ(chart.GetSampleCount(), 1u);
    // 250.5 µM on the 0..500 µM axis is 150.3 on the common 0..300 scale.
    EXPECT_NEAR(stored(chart, 0, 0), 150.3, 1e-9);
    EXPECT_NEAR(stored(chart, 1, 0), 95.2, 1e-4);
    // 15 °C on the 0..30 axis is 150 on the common 0..300 scale.
    EXPECT_DOUBLE_EQ(stored(chart, 2, 0), 150.0);
    EXPECT_EQ(cell(*frame_, 1, CRTForm::kValueColumn), "250.5000");
    EXPECT_EQ(cell(*frame_, 2, CRTForm::kValueColumn), "95.2000");
    EXPECT_EQ(cell(*frame_, 3, CRTForm::kValueColumn), "15.0000");
    EXPECT_EQ(chart.ElapsedSeconds, 2u);
    EXPECT_EQ(chart.LapseTimeSec, 2u);
    EXPECT_EQ(chart.CursorTimeSec, 0u);
    // The cursor follows the newest reading while the first window fills.
    EXPECT_EQ(chart.CursorIndex, 1u);
    EXPECT_FALSE(frame_->PlotView()->CursorSlider()->isEnabled());

    Feed(251.0, 95.0, 16.5);
    EXPECT_EQ(chart.CursorIndex, 2u);
    EXPECT_EQ(frame_->PlotView()->CursorSlider()->value(), 1);
    EXPECT_EQ(chart.CursorTimeSec, 2u);
    EXPECT_EQ(cell(*frame_, 3, CRTForm::kValueColumn), "16.5000");
}

TEST_F(PlotView, ConcentrationInMilligramsPerLitreIsDividedBeforeScaling)
{
    StartViewer(0);
    {
        CPlotSettingsDlg dialog(frame_->PlotView(), frame_.get());
        auto* unit = dialog.findChild<QComboBox*>("1016");
        ASSERT_EQ(unit->count(), 2);
        unit->setCurrentIndex(unit->findText("mg/l"));
        // The 0..500 of micromoles is no range in mg/l: 0..16 goes with it.
        auto* maximum = dialog.findChild<QLineEdit*>("1015");
        maximum->setText("16");
        emit maximum->textEdited("16");
        dialog.findChild<QPushButton*>("1019")->click();
    }
    EXPECT_EQ(cell(*frame_, 1, 4), "mg/l");
    EXPECT_EQ(cell(*frame_, 1, 3), "0 - 16 mg/l");
    Feed(312.5, 95.0, 20.0);
    EXPECT_EQ(cell(*frame_, 1, CRTForm::kValueColumn), "10.0000");
    // 10 mg/l on the 0..16 axis.
    EXPECT_DOUBLE_EQ(stored(frame_->PlotView()->Chart(), 0, 0), 187.5);
}

TEST_F(PlotView, HidingAndShowingACurveRenumbersRowsAndAppendsItWithItsDefaults)
{
    StartViewer(0);
    CRealTimeGraph& chart = frame_->PlotView()->Chart();
    chart.GetCurve(2)->colour = 0x00FFFF;  // a colour chosen earlier is not restored
    frame_->Command(32783)->trigger();     // Temperature off
    EXPECT_EQ(chart.GetCurveCount(), 2);
    EXPECT_EQ(frame_->Form()->Grid()->rowCount(), 3);
    EXPECT_FALSE(frame_->Command(32783)->isChecked());

    frame_->Command(32781)->trigger();     // Concentration off: saturation moves to row 1
    EXPECT_EQ(cell(*frame_, 1, 0), "1");
    EXPECT_EQ(cell(*frame_, 1, 2), "Oxygen Saturation");

    frame_->Command(32783)->trigger();     // Temperature back: last, default colour
    ASSERT_EQ(chart.GetCurveCount(), 2);
    EXPECT_EQ(chart.GetCurve(1)->name, "Temperature");
    EXPECT_EQ(chart.GetCurve(1)->colour, 0xFF0000u);
    EXPECT_EQ(cell(*frame_, 2, 2), "Temperature");
    EXPECT_EQ(frame_->Form()->Grid()->item(2, 1)->background().color(), QColor(0, 0, 255));
    EXPECT_EQ(cell(*frame_, 2, 7), "30");
    EXPECT_TRUE(frame_->Command(32783)->isChecked());

    // A reading still reaches every shown curve by its name.
    Feed(200, 90, 12);
    EXPECT_DOUBLE_EQ(stored(chart, 0, 0), 90.0);
    EXPECT_DOUBLE_EQ(stored(chart, 1, 0), 120.0);
}

TEST_F(PlotView, TheCursorStopsAtTheRightEdgeAndTheHistorySliderStepsBackAWindow)
{
    StartViewer(0);
    CRealTimeGraph& chart = frame_->PlotView()->Chart();
    CPlotSlider* history = frame_->Form()->HistorySlider();
    EXPECT_FALSE(history->isEnabled());
    // Window of 60 intervals at 2 s: one window of history after 60 readings.
    for (int i = 0; i < 61; ++i)
        Feed(200 + i, 90, 20);
    EXPECT_EQ(frame_->PlotView()->HistoryPageCount(), 1u);
    EXPECT_TRUE(history->isEnabled());
    EXPECT_EQ(history->maximum(), 1);
    EXPECT_FALSE(frame_->PlotView()->CursorAutoAdvance());
    EXPECT_TRUE(frame_->PlotView()->CursorSlider()->isEnabled());
    EXPECT_EQ(chart.CursorIndex, 60u);

    releaseAt(history, 0);
    EXPECT_FALSE(chart.Live);
    EXPECT_EQ(chart.PageIndex, 0u);
    releaseAt(history, 1);
    EXPECT_TRUE(chart.Live);

    // Moving the cursor slider updates the value column and the read-out at once.
    releaseAt(frame_->PlotView()->CursorSlider(), 0);
    EXPECT_EQ(chart.CursorIndex, 0u);
    std::uint32_t ms = 0;
    const std::uint32_t slot = chart.GetCursorSample(ms);
    EXPECT_EQ(chart.CursorTimeSec, ms / 1000);
    EXPECT_EQ(cell(*frame_, 1, CRTForm::kValueColumn),
              QString::number(stored(chart, 0, slot) * 500.0 / 300.0, 'f', 4));
}

TEST_F(PlotView, PrintsTheChartIntoAPdfPage)
{
    StartViewer(0);
    for (int i = 0; i < 5; ++i)
        Feed(250 - i, 95, 20);
    const QString pdf = dir_.filePath("chart.pdf");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    frame_->PlotView()->PrintChart(&printer);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
    EXPECT_GT(bytes.size(), 2000);
    // The screen gets its own layout back.
    EXPECT_EQ(frame_->PlotView()->Chart().ChartRect().toQRect(), frame_->PlotView()->rect());
}

TEST_F(PlotView, DrawsTheThreeCurvesInTheirColours)
{
    StartViewer(0);
    for (int i = 0; i < 10; ++i)
        Feed(250, 200, 10);  // rows: 150 (of 500 µM), 200 on the common scale, 10 °C -> 100
    CKelViewView* view = frame_->PlotView();
    QImage image(view->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        view->DrawChart(p, view->rect(), false);
    }
    const GraphRect plot = view->Chart().PlotRect();
    auto rowOf = [&](double v) { return view->Chart().MapY(v); };
    auto countOnRow = [&](int y, QRgb colour) {
        int n = 0;
        for (int x = plot.left + 1; x < plot.right - 1; ++x)
            n += image.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(countOnRow(rowOf(150), qRgb(255, 0, 0)), 10);
    EXPECT_GT(countOnRow(rowOf(200), qRgb(0, 255, 0)), 10);
    EXPECT_GT(countOnRow(rowOf(100), qRgb(0, 0, 255)), 10);
}
