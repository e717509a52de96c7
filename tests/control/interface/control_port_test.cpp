// The control without a usable port, as a host meets it: a cancelled port
// question or a failed preset port runs no contact dialog, the wizard does not
// start and the interval is not taken for set; a port that cannot be opened
// is refused in the port dialog, and a typed device path is taken.

#include "HostedControlFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>

using namespace kel::test;

namespace {

TEST_F(HostedControl, WithoutAPortNothingStartsAndEachDialogSaysWhy)
{
    create([] { answerPortDialog(-1); });
    EXPECT_FALSE(control->PortOpen());
    // No contact dialog counts down against no port: InitSensor returns at once.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(control->InitSensor(), 0);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    control->SetInterval(30);
    // The wizard does not start; the user is told why.
    QString told;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        told = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    control->GetCalibrationWizard();
    EXPECT_TRUE(told.startsWith("The calibration wizard needs the sensor, but no port is open.")) << told.toStdString();

    // An interval chosen without a port is not taken for set.
    whenModal(titled("Sampling Interval Setting"), [](QWidget* dlg) {
        dlg->findChild<QComboBox*>("247")->setEditText("20");
        click(dlg, "1");
    });
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        told = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    EXPECT_EQ(control->GetIntervalSettingDlg(), 30);
    EXPECT_EQ(told, "\"Set_Interval(20)\" was not sent: no port is open.");

    pumpFor(100);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(lastSent().isEmpty());
    EXPECT_FALSE(sim->clientConnected());
    EXPECT_EQ(control->GetInterval(), 30);
}

TEST_F(HostedControl, APortThatCannotBeOpenedIsRefusedAndATypedDevicePathIsTaken)
{
    const QString missing = dir.filePath("no-such-device");
    const int missingPort = factory->addExplicitPort(missing, "gone");
    ASSERT_GT(missingPort, 0);
    const QString typed = QStringLiteral("COM%1").arg(missingPort);
    QString refused;
    create([&] {
        whenModal(titled("Select COM port "), [&](QWidget* dlg) {
            auto* list = dlg->findChild<QComboBox*>("233");
            // Not listed (it fails the port check), so the user types it: refused, the dialog stays.
            list->setEditText(typed);
            whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
                refused = static_cast<QMessageBox*>(box)->text();
                static_cast<QMessageBox*>(box)->accept();
                // Then the device path, as --port takes it.
                list->setEditText(sim->devicePath());
                click(dlg, "1");
            });
            click(dlg, "1");
        });
    });
    EXPECT_EQ(refused, QStringLiteral("Port '%1' is not a valid port").arg(typed));
    ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));
    EXPECT_TRUE(control->PortOpen());
    control->SetInterval(30);
    ASSERT_TRUE(sim->waitForCommands(2, 20000));
    EXPECT_EQ(sim->commandsReceived(), (QList<QByteArray>{"Set_Interval(30)", "Save"}));
}

TEST_F(HostedControl, AFailedPresetPortIsShownAndNoContactIsTried)
{
    const QString missing = dir.filePath("no-such-device");
    QString shown;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    control = loader.createOnDevice(kel::ids::kControlClassId, &host, missing, "gone");
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(shown.contains(missing)) << shown.toStdString();
    EXPECT_FALSE(control->PortOpen());
    QElapsedTimer clock;
    clock.start();
    control->InitSensor();
    EXPECT_LT(clock.elapsed(), 1000);
}

}  // namespace
