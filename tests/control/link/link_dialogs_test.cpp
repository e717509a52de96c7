// The port, interval and log settings dialogs as real widgets: their texts,
// the port list's order and number rule, what each refuses (a port or path
// that cannot be opened, interval fields that are no whole number of 0 or
// more, a total over the limit) with its message, and the log check box with
// the file dialog it opens.

#include "control/link/CIntervalDlg.h"
#include "control/link/CLogSettingsDlg.h"
#include "control/link/CPortDlg.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

using kel::test::whenModal;

namespace {


// Runs the dialog modally; `drive` is called once its loop runs.
int execDriven(QDialog& dlg, std::function<void()> drive)
{
    // The timer is queued before exec() blocks, and it fires once the dialog's modal loop is
    // running. With dlg as the context object, the call is dropped if the dialog is gone before
    // then.
    QTimer::singleShot(0, &dlg, std::move(drive));
    return dlg.exec();
}

void click(QWidget& dlg, const char* id)
{
    // Buttons are found by object name. Throughout this file, "1" accepts the dialog and "2"
    // cancels it. ASSERT_NE in a void function only returns from click.
    auto* button = dlg.findChild<QPushButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Clicks OK expecting a message box; returns its text and leaves the dialog open.
QString clickOkExpectingMessage(QDialog& dlg)
{
    QString text;
    // The handler is registered before the click, because OK opens the message box modally and the
    // click does not return until the box is closed. The handler reads the text and then accepts
    // the box.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->accept();
    }, &dlg);
    click(dlg, "1");
    return text;
}

// Each item text starts with "COM" and the number, so numberOfText can read the number back from
// it.
QString fakeItemText(int n) { return QStringLiteral("COM%1  /dev/ttyFAKE%1 (test)").arg(n); }

// --- port dialog ---------------------------------------------------------

TEST(PortDlg, ListsUsablePortsAlphabeticallyAndHandsBackTheNumber)
{
    QList<int> asked;
    // The constructor probes port numbers 1 to 19 in order through the callback, and lists only
    // the ports it reports as usable, here 2 and 10.
    CPortDlg dlg([&](int n) { asked.append(n); return n == 2 || n == 10; }, fakeItemText);

    QList<int> all;
    for (int n = 1; n <= 19; ++n)
        all.append(n);
    EXPECT_EQ(asked, all);
    EXPECT_EQ(dlg.windowTitle(), "Select COM port ");
    EXPECT_EQ(dlg.findChild<QLabel*>()->text(), "Available COM ports");
    QComboBox* list = dlg.findChild<QComboBox*>("233");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // Items are sorted by text, so "COM10" comes before "COM2". The port number itself travels in
    // the item data.
    EXPECT_EQ(list->itemText(0), "COM10  /dev/ttyFAKE10 (test)");
    EXPECT_EQ(list->itemData(0).toInt(), 10);
    EXPECT_EQ(list->itemText(1), "COM2  /dev/ttyFAKE2 (test)");
    EXPECT_EQ(list->itemData(1).toInt(), 2);
    EXPECT_EQ(list->currentIndex(), 0);

    // OK with the first item selected hands back 10.
    EXPECT_EQ(execDriven(dlg, [&] { click(dlg, "1"); }), QDialog::Accepted);
    EXPECT_EQ(dlg.portNumber(), 10);

    CPortDlg second([](int n) { return n == 2 || n == 10; }, fakeItemText);
    EXPECT_EQ(execDriven(second, [&] {
                  second.portList()->setCurrentIndex(1);
                  click(second, "1");
              }),
              QDialog::Accepted);
    EXPECT_EQ(second.portNumber(), 2);
}

TEST(PortDlg, OnlyWhatCannotBeOpenedIsRefusedAndTheDialogStaysOpen)
{
    // Port 3 is usable; of the typed paths only /dev/ttyGOOD opens.
    struct Case { bool withPorts; QString typed; QString message; int number; QString path; };
    // An empty message means the dialog is accepted. Typed text counts only as "COM" plus a usable
    // number in upper case, or as a path that the path check accepts. Anything else, including an
    // empty list with nothing typed, is refused with the text quoted.
    const Case cases[] = {
        {false, {}, "Port '' is not a valid port", 0, {}},
        {true, "ttyS0", "Port 'ttyS0' is not a valid port", 0, {}},
        {true, "com3", "Port 'com3' is not a valid port", 0, {}},
        {true, "COM4", "Port 'COM4' is not a valid port", 0, {}},   // not usable
        {true, "COMx", "Port 'COMx' is not a valid port", 0, {}},
        {true, "COM3", {}, 3, {}},
        {true, "/dev/ttyGOOD", {}, 0, "/dev/ttyGOOD"},             // as --port takes it
        {true, "/dev/ttyGONE", "Port '/dev/ttyGONE' is not a valid port", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CPortDlg dlg([&](int n) { return c.withPorts && n == 3; }, fakeItemText);
        // Replaces the real device open, so that only /dev/ttyGOOD passes.
        dlg.setPathCheck([](const QString& path) { return path == "/dev/ttyGOOD"; });
        QString message;
        bool openAfterMessage = false;
        const int result = execDriven(dlg, [&] {
            if (!c.typed.isEmpty())
                dlg.portList()->setEditText(c.typed);
            if (c.message.isEmpty()) {
                click(dlg, "1");
                return;
            }
            message = clickOkExpectingMessage(dlg);
            // Checked right after the message box closes. This shows that the refusal leaves the
            // dialog open, and Cancel is then needed to end exec().
            openAfterMessage = dlg.isVisible();
            click(dlg, "2");
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(result, c.message.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
        if (c.message.isEmpty()) {
            EXPECT_EQ(dlg.portNumber(), c.number);
            EXPECT_EQ(dlg.devicePath(), c.path);
        } else {
            EXPECT_TRUE(openAfterMessage);
        }
    }
    // The static check does a real open attempt, which fails for a path that does not exist.
    EXPECT_FALSE(CPortDlg::deviceOpens("/dev/no-such-serial-device"));
}

TEST(PortDlg, NumberIsReadFromTheFourthCharacterOn)
{
    struct Case { const char* text; int number; };
    // Reading starts at index 3 in the manner of atoi. "COM 12" skips the blank and gives 12,
    // reading stops at the blanks after "COM10", and "COM", "COMx" and "" all give 0.
    const Case cases[] = {
        {"COM10  /dev/pts/4 (simulated sensor)", 10},
        {"COM7", 7},
        {"COM 12", 12},
        {"COM", 0},
        {"COMx", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPortDlg::numberOfText(c.text), c.number) << c.text;
}

// --- interval dialog ---------------------------------------------------------

TEST(IntervalDlg, OffersHoursZeroToFourAndMinutesSecondsZeroTo59)
{
    // A fresh dialog offers hours 0 to 4 in a fixed list, and editable minutes and seconds of 0 to
    // 59, all set to "0".
    CIntervalDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Sampling Interval Setting");
    auto* hours = dlg.findChild<QComboBox*>("245");
    auto* minutes = dlg.findChild<QComboBox*>("246");
    auto* seconds = dlg.findChild<QComboBox*>("247");
    ASSERT_TRUE(hours && minutes && seconds);
    EXPECT_FALSE(hours->isEditable());
    EXPECT_TRUE(minutes->isEditable());
    EXPECT_TRUE(seconds->isEditable());
    EXPECT_EQ(hours->count(), 5);
    EXPECT_EQ(hours->itemText(4), "4");
    EXPECT_EQ(minutes->count(), 60);
    EXPECT_EQ(seconds->itemText(59), "59");
    for (QComboBox* box : {hours, minutes, seconds})
        EXPECT_EQ(box->currentText(), "0");

    // Opened on the interval in force, split into the three boxes.
    for (auto [interval, h, m, sec] : {std::tuple{65, "0", "1", "5"}, std::tuple{15300, "4", "15", "0"},
                                       std::tuple{3599, "0", "59", "59"}}) {
        // The interval is split into hours, minutes and seconds. For example, 15300 = 4*3600 +
        // 15*60 gives 4, 15, 0, and 3599 gives 0, 59, 59.
        dlg.showInterval(interval);
        EXPECT_EQ(QStringList({hours->currentText(), minutes->currentText(), seconds->currentText()}),
                  QStringList({h, m, sec}))
            << interval;
    }
    std::set<QString> labels;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        labels.insert(label->text());
    EXPECT_EQ(labels, (std::set<QString>{"Enter sampling Interval", "Hours", "Minutes", "Seconds"}));
}

TEST(IntervalDlg, TotalUpTo15300SecondsIsAcceptedAboveIsRefused)
{
    // 4 hours and 15 minutes is 15300 seconds, so 4:15:0 is accepted and 4:15:1, which is 15301,
    // is refused. The 15300 limit fits in the qint16 that interval() returns.
    const QString limitMessage =
        "The total samplings interval must be less than 4 hours and 15 minutes (255 minutes)";
    struct Case { int hours; QString minutes; QString seconds; bool accepted; qint16 interval; };
    const Case cases[] = {
        {4, "15", "0", true, 15300},
        {4, "15", "1", false, 0},
        {0, "90", "0", true, 5400},     // typed minutes beyond 59 count in full
        {0, "0", "0", true, 0},
        {0, " 7 ", "0", true, 420},     // blanks around a number are fine
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2:%3").arg(c.hours).arg(c.minutes, c.seconds).toStdString());
        CIntervalDlg dlg;
        QString message;
        bool openAfterMessage = false;
        QString minutesAfterMessage;
        const int result = execDriven(dlg, [&] {
            // The hours box is not editable, and its items run 0 to 4, so the index equals the
            // hours.
            dlg.hoursBox()->setCurrentIndex(c.hours);
            dlg.minutesBox()->setEditText(c.minutes);
            dlg.secondsBox()->setEditText(c.seconds);
            if (c.accepted) {
                click(dlg, "1");
                return;
            }
            message = clickOkExpectingMessage(dlg);
            openAfterMessage = dlg.isVisible();
            // Read while the dialog is still open after the refusal, to show that the typed
            // minutes were not reset.
            minutesAfterMessage = dlg.minutesBox()->currentText();
            click(dlg, "2");
        });
        if (c.accepted) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(dlg.interval(), c.interval);
        } else {
            EXPECT_EQ(message, limitMessage);
            EXPECT_TRUE(openAfterMessage);
            EXPECT_EQ(minutesAfterMessage, c.minutes);  // kept for correction
            EXPECT_EQ(result, QDialog::Rejected);
        }
    }
}

TEST(IntervalDlg, AFieldThatIsNoWholeNumberOfZeroOrMoreIsRefusedByName)
{
    // What the sensor would refuse (a negative interval) or what is no count
    // at all never leaves the dialog; the input stays for correction.
    struct Case { QString minutes; QString seconds; QString message; };
    // Each refusal names its field and quotes the typed text exactly, including the empty text and
    // a number too long for the range.
    const Case cases[] = {
        {"-5", "0", "Minutes: please enter a whole number of 0 or more (\"-5\" is not one)."},
        {"0", "-1", "Seconds: please enter a whole number of 0 or more (\"-1\" is not one)."},
        {"1,5", "0", "Minutes: please enter a whole number of 0 or more (\"1,5\" is not one)."},
        {"abc", "7", "Minutes: please enter a whole number of 0 or more (\"abc\" is not one)."},
        {"0", "", "Seconds: please enter a whole number of 0 or more (\"\" is not one)."},
        {"2.5", "0", "Minutes: please enter a whole number of 0 or more (\"2.5\" is not one)."},
        {"99999999999", "0", "Minutes: please enter a whole number of 0 or more (\"99999999999\" is not one)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.minutes + "/" + c.seconds).toStdString());
        CIntervalDlg dlg;
        QString message;
        QStringList kept;
        const int result = execDriven(dlg, [&] {
            dlg.minutesBox()->setEditText(c.minutes);
            dlg.secondsBox()->setEditText(c.seconds);
            message = clickOkExpectingMessage(dlg);
            kept = {dlg.minutesBox()->currentText(), dlg.secondsBox()->currentText()};
            // Runs inside the dialog's modal loop, so a failure here is still reported for the
            // case being traced.
            EXPECT_TRUE(dlg.isVisible());
            click(dlg, "2");
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(kept, QStringList({c.minutes, c.seconds}));
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

// --- log settings dialog --------------------------------------------------

struct LogDialogs : ::testing::Test {
    // Each test gets a fresh empty directory, so the file at file() does not exist yet.
    QTemporaryDir dir;
    QString file() const { return dir.filePath("run.kel"); }
};

TEST_F(LogDialogs, ShowsTheLoggingStateButNoPath)
{
    for (bool on : {false, true}) {
        // Whatever the logging state passed in, the path field starts empty and disabled.
        CLogSettingsDlg dlg(on);
        EXPECT_EQ(dlg.windowTitle(), "Data Logging Settings");
        auto* box = dlg.findChild<QCheckBox*>("1003");
        auto* path = dlg.findChild<QLineEdit*>("1004");
        ASSERT_TRUE(box && path);
        EXPECT_EQ(box->text(), "Enable Data Logging");
        EXPECT_EQ(dlg.findChild<QLabel*>()->text(),
                  "Use this dialog to enable logging of data. The data will be saved in the "
                  "file specified below.");
        EXPECT_EQ(box->isChecked(), on);
        EXPECT_TRUE(path->text().isEmpty());
        EXPECT_FALSE(path->isEnabled());

        // OK without touching anything hands back the state it was opened with.
        EXPECT_EQ(execDriven(dlg, [&] { click(dlg, "1"); }), QDialog::Accepted);
        EXPECT_EQ(dlg.enabled(), on);
        EXPECT_TRUE(dlg.path().isEmpty());
    }
}

TEST_F(LogDialogs, TickingOpensTheFileDialogAndCancellingRemovesTheTick)
{
    // Ticking the box opens the file dialog. Cancelling that dialog removes the tick again, and OK
    // on the settings dialog still hands back logging off with no path.
    CLogSettingsDlg dlg(false);
    QStringList filters;
    QString suffix;
    bool openKind = false, anyFile = false;
    const int result = execDriven(dlg, [&] {
        whenModal<QFileDialog>([&](QFileDialog* fd) {
            filters = fd->nameFilters();
            suffix = fd->defaultSuffix();
            // An open-mode dialog with AnyFile lets the user pick a file that does not exist yet.
            openKind = fd->acceptMode() == QFileDialog::AcceptOpen;
            anyFile = fd->fileMode() == QFileDialog::AnyFile;
            fd->reject();
        }, &dlg);
        dlg.enableBox()->click();
        click(dlg, "1");
    });
    EXPECT_EQ(filters, QStringList{"Log files (*.kel)"});
    EXPECT_EQ(suffix, "kel");
    EXPECT_TRUE(openKind);
    EXPECT_TRUE(anyFile);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.enableBox()->isChecked());
    EXPECT_FALSE(dlg.enabled());
    EXPECT_TRUE(dlg.path().isEmpty());
}

TEST_F(LogDialogs, PickingAFileThatDoesNotExistYetFillsThePath)
{
    CLogSettingsDlg dlg(false);
    const int result = execDriven(dlg, [&] {
        whenModal<QFileDialog>([&](QFileDialog* fd) {
            fd->selectFile(file());
            static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept, as its OK does
        }, &dlg);
        dlg.enableBox()->click();
        click(dlg, "1");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dlg.enabled());
    EXPECT_EQ(dlg.path(), file());
    EXPECT_EQ(dlg.pathField()->text(), file());
}

TEST_F(LogDialogs, TickPickThenUntickLeavesLoggingOff)
{
    CLogSettingsDlg dlg(false);
    int chooserCalls = 0;
    // Replaces the file dialog with a callback that counts its calls. The first click ticks the
    // box and asks once, and the second click unticks it without asking.
    dlg.setFileChooser([&](QWidget*) { ++chooserCalls; return file(); });
    const int result = execDriven(dlg, [&] {
        dlg.enableBox()->click();
        dlg.enableBox()->click();
        click(dlg, "1");
    });
    EXPECT_EQ(chooserCalls, 1);  // unticking asks nothing
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dlg.enabled());
}

TEST_F(LogDialogs, CancelHandsBackNothing)
{
    CLogSettingsDlg dlg(false);
    // The chooser returns a file, but Cancel hands back neither the tick nor the path.
    dlg.setFileChooser([&](QWidget*) { return file(); });
    const int result = execDriven(dlg, [&] {
        dlg.enableBox()->click();
        click(dlg, "2");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dlg.enabled());
    EXPECT_TRUE(dlg.path().isEmpty());
}

}  // namespace
