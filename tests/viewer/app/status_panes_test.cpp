// Failures the user must see at a glance, in the status bar's lasting panes:
// the log file and a failed write, a sensor that has gone quiet or never
// answered; the passing message never shares its place with a pane; and the
// program ended by SIGTERM or SIGINT as by closing its window.

#include "ViewerTestSupport.h"
#include "tests/control/interface/HostTestSupport.h"
#include "tests/support/ChildProcess.h"

#include "viewer/app/StatusPanes.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>

#include <csignal>

using namespace kel::test;

namespace {

const QString kBin = QStringLiteral(KEL_BIN_DIR);

bool isRed(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

class StatusPaneTest : public ViewerFixture {
protected:
    // Ticks the log box, picks `path` in the file dialog and presses OK.
    void EnableLogging(const QString& path)
    {
        answerLogSettingsDialog(path);
        frame_->Control()->GetLogSettingsDlg();
    }
};

}  // namespace

TEST_F(StatusPaneTest, TheLogPaneShowsTheFileAndAFailedWriteUntilOneSucceeds)
{
    StartViewer(0);
    QLabel* pane = frame_->Panes()->LogPane();
    EXPECT_FALSE(pane->isVisible());
    const QString folder = dir_.filePath("records");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/tank.kel";
    EnableLogging(path);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->toolTip(), "Logging to " + path);
    EXPECT_FALSE(isRed(pane));

    // Opened again, the dialog shows the file being written.
    QString shown;
    whenModal(titled("Data Logging Settings"), [&shown](QWidget* dlg) {
        shown = dlg->findChild<QLineEdit*>("1004")->text();
        click(dlg, "2");
    });
    frame_->Control()->GetLogSettingsDlg();
    EXPECT_EQ(shown, path);

    // The pane is short enough to leave the message its room.
    EXPECT_LE(pane->width(), 300);

    // The folder goes away: the records cannot be written, and the pane says
    // so in red for as long as that lasts.
    Feed(250, 95, 20);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    Feed(251, 95, 20);
    EXPECT_TRUE(pane->text().startsWith("Logging failed: "));
    EXPECT_TRUE(pane->toolTip().startsWith("Logging failed: Cannot write the log file"));
    EXPECT_TRUE(pane->toolTip().contains(path)) << pane->toolTip().toStdString();
    EXPECT_TRUE(isRed(pane));
    Feed(252, 95, 20);
    EXPECT_TRUE(pane->text().startsWith("Logging failed: "));
    ASSERT_TRUE(QDir().mkpath(folder));
    Feed(253, 95, 20);
    EXPECT_EQ(pane->toolTip(), "Logging to " + path);
    EXPECT_FALSE(isRed(pane));

    // Logging off: the pane goes.
    whenModal(titled("Data Logging Settings"), [](QWidget* dlg) {
        dlg->findChild<QCheckBox*>("1003")->click();
        click(dlg, "1");
    });
    frame_->Control()->GetLogSettingsDlg();
    EXPECT_FALSE(pane->isVisible());
}

TEST_F(StatusPaneTest, AQuietSensorIsNamedUntilReadingsComeAgain)
{
    StartViewer(1);
    StatusPanes* panes = frame_->Panes();
    QLabel* pane = panes->SensorPane();
    EXPECT_FALSE(pane->isVisible()) << "the sensor answered during contact";
    // One of the sensor's seconds lasts 100 ms here: three readings missed
    // take 300 ms, while the simulated sensor reads every real second.
    panes->SetSecondMs(100);
    Feed(250, 95, 20);
    ASSERT_TRUE(pumpUntil([&] { return pane->isVisible(); }, 20000));
    EXPECT_TRUE(pane->toolTip().startsWith("No reading from the sensor on " + sim_->devicePath() + " since "))
        << pane->toolTip().toStdString();
    EXPECT_TRUE(isRed(pane));
    Feed(250, 95, 20);
    EXPECT_FALSE(pane->isVisible());

    // Stopped on purpose: silence is expected and not reported.
    frame_->ToggleSampling();
    ASSERT_FALSE(frame_->Running());
    pumpFor(600);
    EXPECT_FALSE(pane->isVisible());
}

TEST(StatusPanes, ASensorThatNeverAnsweredIsNamedUntilItDoes)
{
    QStatusBar bar;
    bar.resize(900, 24);
    bar.show();
    StatusPanes panes(&bar);
    panes.SetSensorName(QStringLiteral("/dev/ttyUSB7"));
    panes.ContactEnded();
    EXPECT_TRUE(panes.SensorPane()->isVisible());
    EXPECT_EQ(panes.SensorPane()->toolTip(), "No answer from the sensor on /dev/ttyUSB7.");
    panes.LineArrived();
    EXPECT_FALSE(panes.SensorPane()->isVisible());
}

TEST_F(StatusPaneTest, TheMessageAndThePanesNeverShareAPlace)
{
    StartViewer(0);
    QStatusBar* bar = frame_->statusBar();
    frame_->resize(1280, 700);
    // Every pane at once, and the prompt of a menu item.
    emit frame_->Control()->portLost(QStringLiteral("The sensor's device went away."));
    frame_->Panes()->LogWriteFailed(QStringLiteral("Cannot write the log file \"/x/y.kel\": No space left"));
    frame_->Panes()->SetSensorName(QStringLiteral("/dev/ttyUSB0"));
    frame_->Panes()->Sampling(1);
    frame_->Panes()->SetSecondMs(1);
    pumpUntil([&] { return frame_->Panes()->SensorPane()->isVisible(); }, 20000);
    const QString prompt = QStringLiteral("Start/stop data acquisition");
    bar->showMessage(prompt);
    pumpFor(50);

    // The bar draws its message from the left up to the first lasting pane
    // it shows; any other widget there would be drawn over it.
    QList<QRect> shown;
    int firstPane = bar->width();
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) {
            shown << w->geometry();
            firstPane = std::min(firstPane, w->x());
        }
    ASSERT_GE(shown.size(), 6);
    const int messageEnd = 6 + std::min(bar->fontMetrics().horizontalAdvance(prompt), firstPane - 8);
    EXPECT_GT(messageEnd, 6 + bar->fontMetrics().horizontalAdvance(prompt) / 2) << "the message has no room";
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].left(), messageEnd) << "a pane over the message";
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].intersects(shown[j])) << "two panes over each other";
    }
}

TEST(ViewerSignals, TermAndInterruptEndTheViewerAsAClosedWindowDoes)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("config"));
    QFile settings(dir.filePath("config/KelView.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nHideStartupDialog=1\n");
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::MergedChannels);
        endWithTheTest(viewer);
        viewer.start(kBin + "/kelview", {QStringLiteral("--simulate")});
        ASSERT_TRUE(viewer.waitForStarted(30000));
        // Up (its handler in place, however slowly a loaded machine starts
        // it) and reading: give it time to make contact.
        ASSERT_TRUE(pumpUntil([&] { return catchesSignal(viewer.processId(), signal); }, 30000))
            << viewer.readAll().toStdString();
        viewer.waitForFinished(3000);
        ASSERT_EQ(viewer.state(), QProcess::Running) << viewer.readAll().toStdString();
        ::kill(pid_t(viewer.processId()), signal);
        ASSERT_TRUE(viewer.waitForFinished(20000));
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAll().toStdString();
    }
}
