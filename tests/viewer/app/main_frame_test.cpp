// The main window against a simulated sensor: start-up in both sampling
// states, Start/Stop, the interval change, the calibration restart, the
// line lists, the start-up box and help, and a control that cannot be made.

#include "ViewerTestSupport.h"

#include "tests/support/ManualSearch.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/app/CListBoxView.h"
#include "viewer/app/CRTForm.h"
#include "viewer/app/CPlotSlider.h"

#include <QAction>
#include <QKeyEvent>
#include <QDir>
#include <QTimer>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>

using namespace kel::test;

namespace {

// Lists the toolbar as object names in order, with "|" for separators, so a whole layout is
// compared at once.
QStringList toolbarShape(CMainFrame& frame)
{
    QStringList shape;
    for (QAction* a : frame.findChild<QToolBar*>("toolBar")->actions())
        shape << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    return shape;
}

// Answers the control's interval dialog with hours, minutes and seconds.
void answerIntervalDialog(const QString& h, const QString& m, const QString& s)
{
    // Set up before the dialog opens, since it is modal. The three combos take hours, minutes and
    // seconds as text, and the button named "1" confirms.
    whenModal(titled("Sampling Interval Setting"), [=](QWidget* dlg) {
        dlg->findChild<QComboBox*>("245")->setCurrentText(h);
        dlg->findChild<QComboBox*>("246")->setCurrentText(m);
        dlg->findChild<QComboBox*>("247")->setCurrentText(s);
        click(dlg, "1");
    });
}

}  // namespace

class MainFrame : public ViewerFixture {};

TEST_F(MainFrame, StartsInTheSensorsSamplingStateWithItsPanesMenusAndControl)
{
    struct Case {
        int interval;
        bool running;
        CMainFrame::ToolbarSet set;
        QStringList toolbar;
        std::uint32_t timeBaseInterval, windowIntervals;
    };
    // At interval 0 the viewer starts stopped, with a 2 s time base, 60 window intervals and a
    // separator between 32800 and 32804. At 5 it starts running, with a 5 s base, 30 intervals and
    // no such separator.
    const Case cases[] = {
        {0, false, CMainFrame::kToolbarStopped, {"32793", "|", "32800", "|", "32804", "|", "57664"}, 2, 60},
        {5, true, CMainFrame::kToolbarRunning, {"32793", "|", "32800", "32804", "|", "57664"}, 5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        StartViewer(c.interval);
        EXPECT_EQ(frame_->Running(), c.running);
        EXPECT_EQ(frame_->CurrentToolbarSet(), c.set);
        EXPECT_EQ(frame_->Command(32784)->isChecked(), c.running);
        EXPECT_EQ(toolbarShape(*frame_), c.toolbar);
        CRealTimeGraph& chart = frame_->PlotView()->Chart();
        EXPECT_EQ(chart.IntervalSeconds(), c.timeBaseInterval);
        EXPECT_EQ(chart.WindowIntervals, c.windowIntervals);
        EXPECT_FALSE(chart.NotReady);

        EXPECT_EQ(frame_->windowTitle(), "Untitled - Optode Oxygen Support Software");
        EXPECT_EQ(frame_->OuterSplitter()->count(), 3);
        EXPECT_EQ(frame_->NestedSplitter()->count(), 2);
        EXPECT_EQ(frame_->OuterSplitter()->widget(2), frame_->NestedSplitter());
        // The control is a hidden child of the window.
        ASSERT_NE(frame_->Control(), nullptr);
        EXPECT_EQ(frame_->Control()->parentWidget(), frame_.get());
        EXPECT_FALSE(frame_->Control()->isVisible());
        // Contact: the one line the control sent is listed without its line end.
        ASSERT_GE(frame_->SentList()->count(), 1);
        EXPECT_EQ(frame_->SentList()->item(0)->text(), "Get_Interval");

        QStringList menus;
        for (QAction* a : frame_->menuBar()->actions())
            menus << a->text();
        EXPECT_EQ(menus, (QStringList{"&File", "&View Setting", "&DAQ Settings", "&Tools", "&Help"}));
        EXPECT_EQ(frame_->Command(57607)->text(), "&Print...\tCtrl+P");
        EXPECT_EQ(frame_->Command(32784)->text(), "Run/Stop   <space>");
        EXPECT_EQ(frame_->Command(32784)->statusTip(), "Start/stop data acquisition");
        EXPECT_EQ(frame_->Command(32793)->statusTip(), "Start two points calibration");
        // The fixture is torn down by hand and its command counter cleared, so the next case
        // starts a new viewer with no commands counted.
        TearDown();
        seenCommands_ = 0;
    }
}

TEST_F(MainFrame, StartStopSendsZeroThenTheSavedIntervalAndSwapsTheToolbar)
{
    StartViewer(5);
    // Stopping sends interval 0 and then Save, but keeps 5 as the saved interval, which the next
    // start sends back.
    frame_->ToggleSampling();
    EXPECT_EQ(CommandsAfter(2), (QList<QByteArray>{"Set_Interval(0)", "Save"}));
    EXPECT_FALSE(frame_->Running());
    EXPECT_EQ(frame_->SavedInterval(), 5);
    EXPECT_EQ(frame_->CurrentToolbarSet(), CMainFrame::kToolbarStopped);
    EXPECT_FALSE(frame_->Command(32784)->isChecked());

    // The space key in the plot view is the same toggle (a window-wide
    // shortcut, so the key goes the way a typed one does).
    QTest::keyClick(frame_->PlotView(), Qt::Key_Space);
    EXPECT_EQ(CommandsAfter(2), (QList<QByteArray>{"Set_Interval(5)", "Save"}));
    EXPECT_TRUE(frame_->Running());
    EXPECT_EQ(frame_->CurrentToolbarSet(), CMainFrame::kToolbarRunning);
    EXPECT_TRUE(frame_->Command(32784)->isChecked());
}

TEST_F(MainFrame, StartBeforeAnyStopAtIntervalZeroSendsZeroAndStaysOff)
{
    StartViewer(0);
    // With no earlier stop and an interval of 0, Start has no other interval to send: it sends 0
    // and Save, and the viewer stays stopped.
    frame_->Command(32784)->trigger();
    EXPECT_EQ(CommandsAfter(2), (QList<QByteArray>{"Set_Interval(0)", "Save"}));
    EXPECT_FALSE(frame_->Running());
    EXPECT_EQ(frame_->CurrentToolbarSet(), CMainFrame::kToolbarStopped);
}

TEST_F(MainFrame, SampleIntervalRestartsThePlotWithTheNewTimeBase)
{
    StartViewer(0);
    for (int i = 0; i < 3; ++i)
        Feed(250, 95, 20);
    CRealTimeGraph& chart = frame_->PlotView()->Chart();
    ASSERT_EQ(chart.GetSampleCount(), 3u);

    // Set up before OnSampleInterval, whose dialog is modal. The command may reach the sensor
    // after the dialog closes, so the test waits for it. The chart then restarts empty at 7 s with
    // 60 intervals.
    answerIntervalDialog("0", "0", "7");
    frame_->OnSampleInterval();
    EXPECT_TRUE(WaitForCommand("Set_Interval(7)"));
    EXPECT_EQ(chart.IntervalSeconds(), 7u);
    EXPECT_EQ(chart.WindowIntervals, 60u);
    EXPECT_EQ(chart.GetSampleCount(), 0u);
    EXPECT_TRUE(frame_->Running());
    EXPECT_EQ(frame_->CurrentToolbarSet(), CMainFrame::kToolbarRunning);
    EXPECT_FALSE(frame_->Form()->HistorySlider()->isEnabled());
    EXPECT_TRUE(frame_->PlotView()->CursorAutoAdvance());
}

TEST_F(MainFrame, CalibrateDrawsAtTenSecondsDuringTheWizardAndAtTheSensorsIntervalAfter)
{
    StartViewer(5);
    Feed(250, 95, 20);
    // The wizard is cancelled as soon as it shows; what the chart uses
    // meanwhile is noted then.
    std::uint32_t during = 0;
    // The wizard runs modally inside OnCalibrate, so a 20 ms timer is what acts while it is open.
    // It notes the chart's interval and rejects the wizard.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            during = frame_->PlotView()->Chart().IntervalSeconds();
            d->reject();
        }
    });
    cancel.start(20);
    frame_->OnCalibrate();
    cancel.stop();
    EXPECT_EQ(during, 10u);
    // The wizard gave the sensor its 5 s back: the chart restarts with them,
    // so a reading is not drawn 10 s after the one before.
    EXPECT_EQ(frame_->Control()->GetInterval(), 5);
    EXPECT_EQ(frame_->PlotView()->Chart().IntervalSeconds(), 5u);
    EXPECT_EQ(frame_->PlotView()->Chart().GetSampleCount(), 0u);
}

TEST_F(MainFrame, ListsReceivedLinesAsDeliveredAndSentLinesWithoutLineEnds)
{
    StartViewer(0);
    Feed(250.5, 95.2, 20.1);
    CListBoxView* received = frame_->ReceivedList();
    EXPECT_EQ(received->item(received->count() - 1)->text(),
              "MEASUREMENT     4821     1234     Oxygen:     250.50     Saturation:     95.20     "
              "Temperature:     20.10");
    // Newest line selected and followed.
    EXPECT_EQ(received->SelectedIndex(), received->count() - 1);

    // Each interval change adds two sent lines, the command and Save, both listed without line
    // ends.
    frame_->Control()->SetInterval(3);
    EXPECT_EQ(frame_->SentList()->item(frame_->SentList()->count() - 2)->text(), "Set_Interval(3)");
    EXPECT_EQ(frame_->SentList()->item(frame_->SentList()->count() - 1)->text(), "Save");
}

TEST_F(MainFrame, TheStartupBoxOffersHelpAndRemembersNeverShowAgain)
{
    // First run: the box appears; OK with the box checked opens the manual
    // and writes the setting.
    whenModal(titled("KelView"), [](QWidget* dlg) {
        auto* never = dlg->findChild<QCheckBox*>("1014");
        ASSERT_NE(never, nullptr);
        EXPECT_EQ(never->text(), "Never show this dialog at startup");
        EXPECT_FALSE(never->isChecked());
        never->setChecked(true);
        click(dlg, "1");
    });
    StartViewer(0, /*showStartup=*/true);
    // OK with the box checked opens exactly one URL, the local manual, and stores
    // HideStartupDialog as 1 in the user's settings.
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_TRUE(opened_.first().toLocalFile().endsWith("kelview.html")) << opened_.first().toString().toStdString();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
    EXPECT_EQ(settings.value("HideStartupDialog").toInt(), 1);
}

TEST_F(MainFrame, HelpWithoutAManualAsksAndCancelEndsQuietly)
{
    StartViewer(0);
    QString question;
    {
        // The manual is looked for only inside this scope. Rejecting the box is Cancel, so nothing
        // is opened.
        const ManualOnlyIn nowhere;
        whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
            question = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->reject();
        });
        frame_->Command(57670)->trigger();
    }
    EXPECT_EQ(question, "Help file not found.\n\n Click OK to locate the file.");
    EXPECT_TRUE(opened_.isEmpty());
}

TEST(MainFrameCreation, AControlNoModuleOffersEndsCreationWithTheReason)
{
    // The frame is built with a class id that no module offers. OnCreate returns -2, no control is
    // made, and the error text names the id.
    CKelViewDoc doc;
    FrameOptions options;
    options.classId = QStringLiteral("{00000000-1111-2222-3333-444444444444}");
    options.device = QStringLiteral("/dev/null");
    CMainFrame frame(&doc, options);
    EXPECT_EQ(frame.OnCreate(), -2);
    EXPECT_EQ(frame.Control(), nullptr);
    EXPECT_TRUE(frame.ControlError().contains(options.classId)) << frame.ControlError().toStdString();
}
