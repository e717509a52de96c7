// The main window reviewing a recording: opened from File > Open Log (here
// its handler) while sampling, the live panes going on unseen and coming back
// as they were with Back to Live; and opened on logs from the command line,
// where the sensor is contacted only on the way back to live.
#include "ViewerTestSupport.h"

#include "control/link/MeasurementLog.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/review/CReviewView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QSettings>
#include <QSplitter>

namespace {

// Builds a log of `seconds` records one second apart from 23:59:00 on 2026-12-01, so 300 records
// end at 00:03:59 the next day; the first value cycles 200 to 249 through `i % 50`.
QByteArray logOf(int seconds)
{
    QByteArray log;
    const QDateTime start(QDate(2026, 12, 1), QTime(23, 59), Qt::LocalTime);
    for (int i = 0; i < seconds; ++i)
        log += kel::formatLogRecord(start.addSecs(i), kel::test::measurementLine(200 + i % 50, 90, 15));
    return log;
}

// True only if the file opens and every byte lands; a short write counts as failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

namespace kel::test {

class ReviewMode : public ViewerFixture {};

TEST_F(ReviewMode, OpenLogWhileSamplingAndBackToLive)
{
    StartViewer(1);
    ASSERT_TRUE(frame_->Running());
    QAction* open = frame_->Command(32820);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Off while live; the test sees it enabled only while a review is the central widget.
    EXPECT_FALSE(frame_->Command(32822)->isEnabled());

    ASSERT_TRUE(write(dir_.filePath("ship.kel"), logOf(300)));
    ASSERT_TRUE(frame_->OpenReview({dir_.filePath("ship.kel")}));
    ASSERT_TRUE(frame_->Review());
    EXPECT_EQ(frame_->centralWidget(), frame_->Review());
    EXPECT_EQ(frame_->windowTitle(), "ship.kel - Optode Oxygen Support Software");
    EXPECT_TRUE(frame_->Command(32822)->isEnabled());
    auto* state = frame_->findChild<QLabel*>("reviewState");
    ASSERT_TRUE(state);
    // The state label is checked only after the review has read the whole file and queued events
    // have had a short turn.
    ASSERT_TRUE(pumpUntil([&] { return frame_->Review()->ReadingDone(); }, 20000));
    pumpFor(20);
    EXPECT_TRUE(state->text().startsWith("2026-12-01 23:59:00 to 2026-12-02 00:03:59, 300 readings"))
        << state->text().toStdString();

    // Print prints what is shown: the recording, named after its file.
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath("printed.pdf"));
        frame_->PrintShown(&printer);
        QFile pdf(dir_.filePath("printed.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        const QString title = QStringLiteral("ship.kel");
        // The file name is searched for as UTF-16 big-endian bytes, high byte first, so "s"
        // becomes 0x00 0x73; a plain ASCII search would not match text stored that way.
        QByteArray utf16be;
        for (QChar c : title)
            utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xff);
        EXPECT_TRUE(bytes.contains(utf16be)) << "the page is the review's, titled with its file";
    }

    // Sampling goes on unseen.
    const std::uint32_t before = frame_->PlotView()->Chart().GetSampleCount();
    ASSERT_TRUE(pumpUntil([&] { return frame_->PlotView()->Chart().GetSampleCount() >= before + 2; }, 20000));
    EXPECT_TRUE(frame_->Running());

    frame_->BackToLive();
    EXPECT_FALSE(frame_->Review());
    EXPECT_EQ(frame_->centralWidget(), frame_->OuterSplitter());
    EXPECT_EQ(frame_->windowTitle(), "Untitled - Optode Oxygen Support Software");
    EXPECT_TRUE(frame_->Running());
    EXPECT_FALSE(frame_->findChild<QLabel*>("reviewState"));
    EXPECT_FALSE(frame_->Command(32822)->isEnabled());
    // The menus must equal exactly these five in this order, so nothing added for the review is
    // left behind.
    QStringList menus;
    for (QAction* a : frame_->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View Setting", "&DAQ Settings", "&Tools", "&Help"}));
}

TEST_F(ReviewMode, LogsFromTheCommandLineMakeNoContactUntilBackToLive)
{
    // Settings go to the temporary folder and start empty, with HideStartupDialog set so no
    // startup dialog waits for an answer.
    ASSERT_TRUE(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
        settings.clear();
        settings.setValue(QStringLiteral("HideStartupDialog"), 1);
    }
    SimulatorOptions options;
    options.intervalSeconds = 0;
    options.linkPath = dir_.filePath("sensor");
    sim_ = std::make_unique<SensorSimulator>(options);
    QString error;
    ASSERT_TRUE(sim_->start(&error)) << error.toStdString();
    // The replacements run in this order so that 12-01 becomes 12-03 and only dates that were
    // 12-02 become 12-04; sixty records from 23:59:00 stay within 12-01, so the second replacement
    // changes nothing here.
    ASSERT_TRUE(write(dir_.filePath("day2.kel"), logOf(60).replace("2026-12-01", "2026-12-03").replace("2026-12-02", "2026-12-04")));
    ASSERT_TRUE(write(dir_.filePath("day1.kel"), logOf(60)));

    doc_ = std::make_unique<CKelViewDoc>();
    FrameOptions frameOptions;
    frameOptions.device = sim_->devicePath();
    // The logs are given with day2 first, yet the expected title names day1.kel, and the index
    // must hold 60 + 60 = 120 records from both files.
    frameOptions.logs = {dir_.filePath("day2.kel"), dir_.filePath("day1.kel")};
    frame_ = std::make_unique<CMainFrame>(doc_.get(), frameOptions);
    ASSERT_EQ(frame_->OnCreate(), 0);
    frame_->InitialUpdate();
    frame_->resize(1000, 700);
    frame_->show();
    // Opening on logs builds no control, and 100 ms of pumping must bring the simulator no
    // command.
    EXPECT_FALSE(frame_->Control());
    ASSERT_TRUE(frame_->Review());
    EXPECT_EQ(frame_->windowTitle(), "day1.kel and 1 more - Optode Oxygen Support Software");
    ASSERT_TRUE(pumpUntil([&] { return frame_->Review()->ReadingDone(); }, 20000));
    EXPECT_EQ(frame_->Review()->Index().records(), 120);
    pumpFor(100);
    EXPECT_TRUE(sim_->commandsReceived().isEmpty());

    // Only this step builds the control, and the simulator then receives its first commands.
    frame_->BackToLive();
    ASSERT_TRUE(frame_->Control());
    EXPECT_TRUE(pumpUntil([&] { return !sim_->commandsReceived().isEmpty(); }, 20000));
}

}  // namespace kel::test
