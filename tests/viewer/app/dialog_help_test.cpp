// The main window's dialogs as a person uses them: F1 opens the manual from
// each of them, a manual the desktop cannot show is named by its path, Escape
// closes the About box, and without an open port the window says so and
// Space says why sampling does not start.

#include "ViewerTestSupport.h"

#include "control/interface/HelpFile.h"
#include "tests/support/ManualSearch.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>

using namespace kel::test;

namespace {

class DialogHelp : public ViewerFixture {};

// Sends a single KeyPress synchronously to the widget, with no matching release.
void press(QWidget* target, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(DialogHelp, F1OpensTheManualFromEveryDialog)
{
    StartViewer(0);
    // Each command id is paired with the exact title of the dialog it opens, including the
    // trailing space of the port dialog.
    const std::pair<int, const char*> dialogs[] = {
        {32772, "Plot settings"},           {32813, "Graph Time Range"},
        {32787, "Data Logging Settings"},   {32788, "Sampling Interval Setting"},
        {32786, "Select COM port "},
    };
    for (const auto& [command, title] : dialogs) {
        SCOPED_TRACE(title);
        const qsizetype before = opened_.size();
        bool seen = false;
        whenModal(titled(title), [&](QWidget* dlg) {
            seen = true;
            // From the control that has the focus, as the user presses it.
            QWidget* focus = dlg->focusWidget() ? dlg->focusWidget() : dlg;
            // F1 goes to the focused child, if there is one, so the shortcut must work from inside
            // the dialog and not only on the dialog itself.
            press(focus, Qt::Key_F1);
            static_cast<QDialog*>(dlg)->reject();
        });
        frame_->Command(command)->trigger();
        EXPECT_TRUE(seen);
        // Each dialog's F1 must add exactly one URL to opened_.
        EXPECT_EQ(opened_.size(), before + 1);
    }
}

TEST_F(DialogHelp, AManualTheDesktopCannotShowIsNamedByItsPath)
{
    StartViewer(0);
    QTemporaryDir manualDir;
    const QString manual = manualDir.filePath("kelview.html");
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    QString told;
    {
        const ManualOnlyIn there(manualDir.path());
        // An opener returning false stands for a desktop that cannot show the manual.
        kel::help::setOpener([](const QUrl&) { return false; });  // no browser on this machine
        whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
            told = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        frame_->Command(57670)->trigger();
    }
    EXPECT_TRUE(told.startsWith("The manual could not be opened")) << told.toStdString();
    // The message must name the manual's path with native separators.
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(manual))) << told.toStdString();
}

TEST_F(DialogHelp, EscapeClosesTheAboutBox)
{
    StartViewer(0);
    bool closed = false;
    whenModal(titled("About KelView"), [&](QWidget* about) {
        press(about->focusWidget() ? about->focusWidget() : about, Qt::Key_Escape);
        // Visibility is checked inside the handler, while the box is still modal. If Escape did
        // not close it, it is accepted so the test cannot hang.
        closed = !about->isVisible();
        if (!closed)
            static_cast<QDialog*>(about)->accept();
    });
    frame_->Command(57664)->trigger();
    EXPECT_TRUE(closed);
}

TEST(WithoutAPort, TheWindowSaysSoAndSpaceSaysWhyNothingStarts)
{
    QTemporaryDir dir;
    // There is no fixture here, so the settings path is set by hand and no simulator runs.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
        settings.setValue(QStringLiteral("HideStartupDialog"), 1);
    }
    CKelViewDoc doc;
    FrameOptions options;
    options.device = dir.filePath("no-such-sensor");  // as a failed --port
    CMainFrame frame(&doc, options);
    QString portMessage;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        portMessage = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(frame.OnCreate(), 0);
    // OnCreate must finish within 5 s.
    EXPECT_LT(clock.elapsed(), 5000) << "a contact dialog ran against no port";
    // The message must name the device path that failed.
    EXPECT_TRUE(portMessage.contains(options.device)) << portMessage.toStdString();
    frame.InitialUpdate();
    frame.show();
    ASSERT_NE(frame.NoPortState(), nullptr);
    EXPECT_TRUE(frame.NoPortState()->isVisible());
    EXPECT_TRUE(frame.NoPortState()->text().startsWith("No port is open"));

    QString why;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        why = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    // The command is triggered directly. Its message must explain why, and the action must stay
    // unchecked.
    frame.Command(32784)->trigger();
    EXPECT_EQ(why, "No port is open, so sampling cannot start. Choose the sensor's port in DAQ Settings > "
                   "COM Port.");
    EXPECT_FALSE(frame.Command(32784)->isChecked());
}

}  // namespace
