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

using kel::test::ModalWatchdog;

namespace {

TEST(ModalWatchdog, AnUnansweredMessageBoxIsReportedByTitleAndTextAndClosed)
{
    QStringList reports;
    ModalWatchdog watchdog(200, [&](const QString& window) { reports << window; });
    QMessageBox box(QMessageBox::Warning, "Port trouble", "Lost the sensor's port /dev/pts/9",
                    QMessageBox::Ok);
    box.setInformativeText("Pick another port.");
    QElapsedTimer clock;
    clock.start();
    box.exec();
    EXPECT_LT(clock.elapsed(), ModalWatchdog::kDefaultLimitMs) << "closed by the test's own watchdog";
    ASSERT_EQ(reports.size(), 1);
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
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains("\"Sampling Interval Setting\": Minutes")) << reports[0].toStdString();
}

TEST(ModalWatchdog, AWindowAnsweredInTimeIsNotReported)
{
    QStringList reports;
    ModalWatchdog watchdog(2000, [&](const QString& window) { reports << window; });
    QMessageBox box(QMessageBox::Question, "Save?", "Save the settings?", QMessageBox::Yes | QMessageBox::No);
    QTimer::singleShot(100, &box, [&] { box.done(QMessageBox::Yes); });
    EXPECT_EQ(box.exec(), QMessageBox::Yes);
    kel::test::pumpFor(300);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

}  // namespace
