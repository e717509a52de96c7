// The timed progress dialog and its use as the contact procedure's display:
// the tick arithmetic (steps, the closing tick), every way a run ends, and
// close requests from another thread racing with the dialog's own end.

#include "control/calibration/CProgressDlg.h"
#include "control/calibration/ProgressContactDisplay.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using kel::test::whenModal;

namespace {

constexpr int kFastTickMs = 5;


TEST(ProgressDlg, DefaultsAreTheCalibrationWait)
{
    CProgressDlg dlg;
    EXPECT_EQ(dlg.message(), "Collecting calibration data ...");
    EXPECT_EQ(dlg.duration(), 20);
    EXPECT_EQ(dlg.tickInterval(), 1000);
    EXPECT_TRUE(dlg.windowTitle().isEmpty());
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.findChild<QLabel*>("message")->text(), "Collecting calibration data ...");
}

TEST(ProgressDlg, FillsOneStepPerTickAndClosesOnTheTickAfterTheLast)
{
    CProgressDlg dlg;
    dlg.setTickInterval(kFastTickMs);
    QList<int> values;
    QObject::connect(dlg.progressBar(), &QProgressBar::valueChanged,
                     [&](int v) { values.append(v); });

    EXPECT_EQ(dlg.exec(), QDialog::Rejected);

    EXPECT_EQ(dlg.elapsed(), 21);
    EXPECT_EQ(dlg.progressBar()->maximum(), 20);
    EXPECT_EQ(dlg.progressBar()->value(), 20);
    QList<int> expected{0};
    for (int v = 1; v <= 20; ++v)
        expected.append(v);
    EXPECT_EQ(values, expected);
}

TEST(ProgressDlg, ASecondRunStartsAfresh)
{
    CProgressDlg dlg;
    dlg.setTickInterval(kFastTickMs);
    dlg.setDuration(3);
    dlg.exec();
    dlg.setDuration(5);
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_EQ(dlg.elapsed(), 6);
    EXPECT_EQ(dlg.progressBar()->value(), 5);
}

// The user's ways out end the run at once, with the cancel result.
TEST(ProgressDlg, EscapeAndCloseBoxEndTheRunAtOnce)
{
    const std::function<void(CProgressDlg&)> ways[] = {
        [](CProgressDlg& d) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &esc);
        },
        [](CProgressDlg& d) { d.close(); },
    };
    for (const auto& endRun : ways) {
        CProgressDlg dlg;
        dlg.setTickInterval(kFastTickMs);
        QObject::connect(dlg.progressBar(), &QProgressBar::valueChanged, &dlg, [&](int v) {
            if (v == 5)
                endRun(dlg);
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        EXPECT_EQ(dlg.elapsed(), 5);
    }
}

TEST(ProgressDlg, CloseRequestFromAnotherThreadEndsTheRun)
{
    CProgressDlg dlg;
    dlg.setDuration(140);  // real one-second ticks: only the request can end it soon
    std::atomic<bool> shown{false};
    QTimer::singleShot(0, &dlg, [&] { shown = true; });
    std::thread worker([&] {
        while (!shown)
            std::this_thread::yield();
        dlg.postClose();
    });
    const int result = dlg.exec();
    worker.join();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dlg.elapsed(), 0);
}

TEST(ProgressDlg, DrawsTheClockOnGreyWithACyanDial)
{
    CProgressDlg dlg;
    auto* clock = dlg.findChild<QWidget*>("clock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->size(), QSize(40, 40));
    const QImage image = clock->grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::gray));
    EXPECT_EQ(image.pixelColor(14, 26), QColor(Qt::cyan));  // dial, clear of marks and hands
    int dark = 0;  // marks and hands
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 40;
    EXPECT_GT(dark, 20);
}

TEST(ProgressContactDisplay, RunShowsTheMessageAndEndsByItself)
{
    ProgressContactDisplay display;
    const QString message = "tries to make contact ...\r\nsecond line";
    QString shownMessage;
    int shownDuration = 0;
    whenModal<CProgressDlg>([&](CProgressDlg* d) {
        shownMessage = d->message();
        shownDuration = d->duration();
    });
    display.run(message, 4, kFastTickMs);
    EXPECT_EQ(shownMessage, message);
    EXPECT_EQ(shownDuration, 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProgressContactDisplay, RequestCloseFromAWorkerEndsTheRun)
{
    ProgressContactDisplay display;
    display.requestClose();  // nothing running: harmless
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // Until the run is seen to end: a request before the dialog exists is
        // ignored by design.
        while (!returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            display.requestClose();
        }
    });
    QElapsedTimer clock;
    clock.start();
    display.run("waiting", 140, 1000);
    returned = true;
    worker.join();
    EXPECT_LT(clock.elapsed(), 60000);  // long before its own 141 one-second ticks
}

// A worker that keeps requesting a close while runs end by themselves must
// never reach a destroyed dialog. Only AddressSanitizer sees that fault (a use
// after free aborts the run); the checks make sure the race was really run:
// requests kept arriving while the dialogs came and went.
TEST(ProgressContactDisplay, CloseRequestsRacingTheDialogsEndNeverReachADestroyedDialog)
{
    ProgressContactDisplay display;
    std::atomic<bool> stop{false};
    std::atomic<long> requests{0};
    std::thread worker([&] {
        while (!stop) {
            display.requestClose();
            ++requests;
            std::this_thread::yield();
        }
    });
    while (requests == 0)
        std::this_thread::yield();
    const long before = requests;
    for (int run = 0; run < 20; ++run)
        display.run("waiting", 2, 1);
    const long during = requests - before;
    stop = true;
    worker.join();
    EXPECT_GE(during, 20) << "the worker hardly ran beside the dialogs: no race took place";
}

TEST(ProgressContactDisplay, NotifyShowsTheMessage)
{
    ProgressContactDisplay display;
    QString text;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->accept();
    });
    display.notify("Connection not established.\r\n The interval is probably greater");
    EXPECT_EQ(text, "Connection not established.\n The interval is probably greater");
}

}  // namespace
