// The watchdog of the widget tests: a modal window nobody answers is reported
// at once with its title and text and closed, so the test goes on; a window
// that is answered in time is not reported.
#include "tests/support/QtTestSupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using kel::test::ModalWatchdog;

namespace {

// exec() blocks until something closes the box, and only this watchdog with its 200 ms limit is
// expected to do so; the elapsed check confirms it acted well before kDefaultLimitMs, rather than
// some slower watchdog.
TEST(ModalWatchdog, AnUnansweredMessageBoxIsReportedByTitleAndTextAndClosed)
{
    QStringList reports;
    // The callback gets one string per reported window, so collecting them lets the test count the
    // reports and search each one's text.
    ModalWatchdog watchdog(200, [&](const QString& window) { reports << window; });
    QMessageBox box(QMessageBox::Warning, "Port trouble", "Lost the sensor's port /dev/pts/9",
                    QMessageBox::Ok);
    // The informative text is set apart from the main text, and the report must carry both, as the
    // checks below require.
    box.setInformativeText("Pick another port.");
    QElapsedTimer clock;
    clock.start();
    box.exec();
    EXPECT_LT(clock.elapsed(), ModalWatchdog::kDefaultLimitMs) << "closed by the test's own watchdog";
    ASSERT_EQ(reports.size(), 1);
    // The report gives the title in double quotes.
    EXPECT_TRUE(reports[0].contains("\"Port trouble\"")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("Lost the sensor's port /dev/pts/9")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("Pick another port.")) << reports[0].toStdString();
}

TEST(ModalWatchdog, AnUnansweredDialogIsReportedWithItsLabels)
{
    QStringList reports;
    ModalWatchdog watchdog(200, [&](const QString& window) { reports << window; });
    QDialog dialog;
    dialog.setWindowTitle("Sampling Interval Setting");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Minutes"));
    // A QDialog closed by the watchdog comes back from exec() as Rejected, not Accepted.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(reports.size(), 1);
    // The report joins the quoted title, a colon and the texts of the dialog's labels.
    EXPECT_TRUE(reports[0].contains("\"Sampling Interval Setting\": Minutes")) << reports[0].toStdString();
}

TEST(ModalWatchdog, AWindowAnsweredInTimeIsNotReported)
{
    struct Case {
        const char* legend;
        int limitMs;
        int raisedToMs;  // 0: not raised
        int answerAfterMs;
    };
    // In the second case the 400 ms answer comes after the 100 ms limit, so only the LongerLimit
    // of 10000 ms keeps the box from being reported.
    const Case cases[] = {
        {"answered within the limit", 10000, 0, 100},
        {"kept up longer on purpose, with the limit raised", 100, 10000, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        QStringList reports;
        ModalWatchdog watchdog(c.limitMs, [&](const QString& window) { reports << window; });
        // The LongerLimit is held in an optional so it exists only when the case asks for it, and
        // it lives through the whole iteration, covering both exec() and the pump after it.
        std::optional<ModalWatchdog::LongerLimit> raised;
        if (c.raisedToMs > 0)
            raised.emplace(c.raisedToMs);
        QMessageBox box(QMessageBox::Question, "Save?", "Save the settings?",
                        QMessageBox::Yes | QMessageBox::No);
        // With box as the timer's context, Qt drops the call if box is gone before it fires.
        QTimer::singleShot(c.answerAfterMs, &box, [&] { box.done(QMessageBox::Yes); });
        EXPECT_EQ(box.exec(), QMessageBox::Yes);
        // Events keep running for 300 ms after the box closes, so a report that is still queued
        // can arrive before reports is checked.
        kel::test::pumpFor(300);
        EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    }
}

}  // namespace
