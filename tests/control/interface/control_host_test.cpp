// A test host for the control module: loads it by class identifier, as the
// viewer does, talks to the simulated sensor through it, and checks the
// methods and the events they fire, with every modal dialog answered as a user
// would.

#include "HostedControlFixture.h"
#include "tests/support/ChildProcess.h"

#include "control/interface/DKel.h"
#include "control/interface/IKelControlFactory.h"
#include "control/interface/KelControlLoader.h"
#include "control/interface/KelIdentifiers.h"
#include "simulator/SensorSimulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWizard>
#include <QProcess>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kel::test;

namespace {

// The class identifier is looked up both as written and in lower case, so the lookup must not
// depend on letter case.
TEST(ControlLoader, FindsTheModuleByClassIdentifierWithItsRegistrationData)
{
    KelControlLoader loader;
    for (const QString& id : {QString(kel::ids::kControlClassId),
                              QString(kel::ids::kControlClassId).toLower()}) {
        const QJsonObject meta = loader.metaData(id);
        // An empty result is explained by errorString, which is printed on failure.
        ASSERT_FALSE(meta.isEmpty()) << loader.errorString().toStdString();
        EXPECT_EQ(meta["progId"].toString(), kel::ids::kControlProgId);
        EXPECT_EQ(meta["displayName"].toString(), kel::ids::kControlDisplayName);
        EXPECT_EQ(meta["typeLibId"].toString(), kel::ids::kTypeLibraryId);
        EXPECT_EQ(meta["version"].toString(), kel::ids::kTypeLibraryVersion);
        EXPECT_EQ(meta["dispatchInterfaceId"].toString(), kel::ids::kDispatchInterfaceId);
        EXPECT_EQ(meta["eventInterfaceId"].toString(), kel::ids::kEventInterfaceId);
        EXPECT_EQ(meta["propPage"]["classId"].toString(), kel::ids::kPropPageClassId);
        EXPECT_EQ(meta["propPage"]["progId"].toString(), kel::ids::kPropPageProgId);
    }
    EXPECT_NE(loader.factory(kel::ids::kControlClassId), nullptr);
    EXPECT_TRUE(loader.modulePath().endsWith("libKel.so")) << loader.modulePath().toStdString();
}

// The identifier is all digits, so no installed module can offer it.
TEST(ControlLoader, AnIdentifierNoModuleOffersGivesAClearError)
{
    const QString unknown = "{00000000-1111-2222-3333-444444444444}";
    KelControlLoader loader;
    QWidget host;
    EXPECT_EQ(loader.create(unknown, &host), nullptr);
    EXPECT_TRUE(loader.errorString().contains(unknown)) << loader.errorString().toStdString();
    EXPECT_TRUE(loader.errorString().startsWith("No installed control module offers the class"));
    // A failed create must leave no widget behind in the host.
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
}

// The control is a hidden child of the host, yet it still paints when grabbed.
TEST_F(HostedControl, IsAHiddenChildThatDrawsAnEllipseOnWhite)
{
    createOnSimulator();
    EXPECT_EQ(control->parentWidget(), &host);
    EXPECT_TRUE(control->isHidden());
    // At 60 by 40 pixels the ellipse fills the widget. (0,20) and (30,0) are its left end and its
    // top, which are outlined in black. (30,20) is the centre, and (0,0) is the corner outside the
    // curve.
    control->resize(60, 40);
    const QImage image = control->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));    // outside the ellipse
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::white));  // inside it
    EXPECT_EQ(image.pixelColor(0, 20), QColor(Qt::black));   // its left end
    EXPECT_EQ(image.pixelColor(30, 0), QColor(Qt::black));   // its top
}

TEST_F(HostedControl, MeasurementLineFiresNewMeasThenStringReceivedThenLogs)
{
    createOnSimulator();
    logPath = dir.filePath("readings.kel");
    enableLogging(logPath);

    // logPath is set before logging is enabled, so each recorded event carries the log file's size
    // at that moment.
    sim->inject(kMeasurementLine);
    ASSERT_TRUE(waitForEvents(2));
    // The extra 50 ms lets the log write, which follows the events, happen before the file is
    // read.
    pumpFor(50);
    // The record is written after both events, while the file did not exist yet.
    EXPECT_EQ(events, (std::vector<std::string>{"NewMeasAvailable@0", "StringReceived@0"}));

    float cons = 0, sat = 0, temp = 0;
    control->GetMeas(&cons, &sat, &temp);
    EXPECT_FLOAT_EQ(cons, 250.5f);
    EXPECT_FLOAT_EQ(sat, 95.2f);
    EXPECT_FLOAT_EQ(temp, 20.1f);
    // Each tab is shown as five spaces and the CR LF is dropped: "MEASUREMENT\t4821" becomes
    // "MEASUREMENT     4821".
    EXPECT_EQ(lastReceived(), "MEASUREMENT     4821     1234     Oxygen:     250.50     "
                              "Saturation:     95.20     Temperature:     20.10");

    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray record = file.readAll();
    // A record is a date, a tab, a time and a tab, followed by the received line byte for byte,
    // including its CR LF.
    static const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d\\t\\d\\d:\\d\\d:\\d\\d\\t");
    const auto m = stamp.match(QString::fromLatin1(record));
    ASSERT_TRUE(m.hasMatch()) << record.toStdString();
    EXPECT_EQ(record.mid(m.capturedLength()), kMeasurementLine);
    EXPECT_TRUE(logFailures.isEmpty());
}

TEST_F(HostedControl, SendsFireStringSentAndPromptsReadAsAcknowledged)
{
    createOnSimulator();
    // Each of the two lines sent fires StringSent, and each prompt that acknowledges one fires
    // StringReceived. That makes four events in this order.
    control->SetInterval(30);
    ASSERT_TRUE(waitForEvents(4));
    pumpFor(50);
    EXPECT_EQ(events, (std::vector<std::string>{"StringSent", "StringSent", "StringReceived",
                                                "StringReceived"}));
    EXPECT_EQ(sim->commandsReceived(), (QList<QByteArray>{"Set_Interval(30)", "Save"}));
    EXPECT_EQ(lastSent(), "Save\r\n");
    // The prompt is reported as "Command acknowledged !", not as its raw characters.
    EXPECT_EQ(lastReceived(), "Command acknowledged !");
    EXPECT_EQ(control->GetInterval(), 30);
}

TEST_F(HostedControl, InitSensorLearnsTheIntervalAfterOneTry)
{
    createOnSimulator();
    // A new control reports 0 until it has learned the interval from the sensor.
    EXPECT_EQ(control->GetInterval(), 0);
    // The reply ends the contact dialog at once, long before its 140 s; the
    // first try waits 3 s for it.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(control->InitSensor(), 0);
    EXPECT_LT(clock.elapsed(), 3000) << "InitSensor went on after the sensor had answered";
    // The fixture's simulator samples every 900 s, so this value comes from the sensor's reply.
    EXPECT_EQ(control->GetInterval(), 900);
    EXPECT_EQ(sim->commandsReceived(), QList<QByteArray>{"Get_Interval"});
    EXPECT_EQ(events.front(), "StringSent");
    // No modal dialog may be left open once InitSensor has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HostedControl, IntervalDialogSetsTheIntervalOnOkAndSendsNothingOnCancel)
{
    createOnSimulator();
    control->SetInterval(120);
    ASSERT_TRUE(sim->waitForCommands(2, 20000));
    ASSERT_TRUE(waitForEvents(4));  // the two lines and their prompts
    pumpFor(50);
    // The events are cleared so that the Cancel check below starts from nothing.
    events.clear();

    whenModal(titled("Sampling Interval Setting"), [](QWidget* dlg) {
        dlg->findChild<QComboBox*>("246")->setEditText("45");
        // Button "2" cancels. The value typed into the box must not take effect.
        click(dlg, "2");
    });
    // Cancel returns the interval in force, 120, and sends nothing.
    EXPECT_EQ(control->GetIntervalSettingDlg(), 120);
    pumpFor(100);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sim->commandsReceived().size(), 2);

    whenModal(titled("Sampling Interval Setting"), [](QWidget* dlg) {
        dlg->findChild<QComboBox*>("246")->setEditText("1");
        dlg->findChild<QComboBox*>("247")->setEditText("5");
        click(dlg, "1");
    });
    // Boxes 246 and 247 hold 1 and 5, which gives 65 = 1·60 + 5. Below, the dialog shows "0", "1",
    // "5" for 65, and setting 246 to 3 gives 185 = 3·60 + 5.
    EXPECT_EQ(control->GetIntervalSettingDlg(), 65);
    ASSERT_TRUE(sim->waitForCommands(4, 20000));
    EXPECT_EQ(sim->commandsReceived().mid(2), (QList<QByteArray>{"Set_Interval(65)", "Save"}));

    // The dialog opens on the interval in force; a refusal by the sensor is
    // shown and the interval in force stays.
    QStringList shown;
    sim->setDeaf(true);
    QTimer refuse;
    // The timer waits until the dialog's command has arrived before it injects the refusal,
    // because a deaf simulator gives no reply of its own.
    QObject::connect(&refuse, &QTimer::timeout, [&] {
        if (sim->commandsReceived().size() >= 6) {
            refuse.stop();
            sim->inject("SYNTAX ERROR\r\n#\r\n");
        }
    });
    refuse.start(5);
    whenModal(titled("Sampling Interval Setting"), [&](QWidget* dlg) {
        for (const char* id : {"245", "246", "247"})
            shown << dlg->findChild<QComboBox*>(id)->currentText();
        dlg->findChild<QComboBox*>("246")->setEditText("3");
        click(dlg, "1");
    });
    QString told;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        told = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    // After the refusal the dialog returns the old interval, and GetInterval keeps it.
    EXPECT_EQ(control->GetIntervalSettingDlg(), 65);
    EXPECT_EQ(shown, (QStringList{"0", "1", "5"}));
    EXPECT_EQ(told, "The sensor refused \"Set_Interval(185)\" (SYNTAX ERROR).");
    EXPECT_EQ(control->GetInterval(), 65);
    sim->setDeaf(false);
}

TEST_F(HostedControl, CalibrationWizardRestoresTheIntervalAfterCancelAndAfterFinish)
{
    createOnSimulator();
    control->SetInterval(30);
    // On opening, the wizard reads the interval and sets it to 0. Finish or Cancel then puts back
    // the 30 set above.
    const QList<QByteArray> contact{"Get_Interval", "Set_Interval(0)", "Save"};
    const QList<QByteArray> restore{"Set_Interval(30)", "Save"};
    const auto receivedSoFar = [this] { return sim->commandsReceived().size(); };

    const auto wizard = [] { return qobject_cast<QWizard*>(QApplication::activeModalWidget()); };
    const auto onPage = [&](int id) { return [&, id] { return wizard() && wizard()->currentId() == id; }; };

    // Cancel on the welcome page, once it has made contact.
    {
        // GetCalibrationWizard returns only when the wizard closes, so the steps run from the
        // ModalSteps timer. The end of the block destroys the steps, which checks that every step
        // ran.
        ModalSteps steps;
        // Five lines means the two from SetInterval(30) plus the three contact lines, so Cancel
        // comes after contact is made.
        steps.then([&] { return wizard() && receivedSoFar() >= 5; },
                   [&] { wizard()->button(QWizard::CancelButton)->click(); });
        control->GetCalibrationWizard();
    }
    ASSERT_TRUE(sim->waitForCommands(7, 20000));
    // The seven lines are the first restore, then contact, then the restore done by Cancel.
    EXPECT_EQ(sim->commandsReceived(), restore + contact + restore);

    // Finish, the short way: past the readings pages by the jump buttons.
    const qsizetype from = receivedSoFar();
    {
        ModalSteps steps;
        // The counts follow the lines sent so far. There are 3 for contact, then 4 more by page 2,
        // and 2 more by page 6. Page 3's jump buttons skip the readings pages and lead to the
        // Calibrate page.
        steps.then([&] { return wizard() && receivedSoFar() >= from + 3; }, [&] { wizard()->next(); })
            .then([&] { return onPage(2)() && receivedSoFar() >= from + 7; }, [&] { wizard()->next(); })
            .then(onPage(3),
                  [&] {
                      click(wizard(), "toSecondPoint");
                      click(wizard(), "toCalibrate");
                  })
            .then([&] { return onPage(6)() && receivedSoFar() >= from + 9; }, [&] { wizard()->next(); })
            .then(onPage(7), [&] { wizard()->next(); })
            .then([&] { return onPage(8)() && wizard()->button(QWizard::FinishButton)->isEnabled(); },
                  [&] { wizard()->button(QWizard::FinishButton)->click(); });
        control->GetCalibrationWizard();
    }
    // 16 = 3 contact lines + 11 wizard lines + 2 restore lines.
    ASSERT_TRUE(sim->waitForCommands(int(from) + 16, 20000));
    // Salinity is sent once as "0" and once as "0.000000"; both forms are expected exactly.
    const QList<QByteArray> path{"Set_Protect(1)", "Set_Salinity(0)", "Save", "Get_All",
                                 "Set_Interval(0)", "Save", "Set_Protect(1)", "Do_Calibrate",
                                 "Set_Protect(1)", "Set_Salinity(0.000000)", "Save"};
    EXPECT_EQ(sim->commandsReceived().mid(from), contact + path + restore);
    EXPECT_EQ(control->GetInterval(), 30);
}

TEST_F(HostedControl, CommandDialogGetsReplyLinesAndPropertiesSendNothing)
{
    createOnSimulator();
    QString element1;
    // The dialog counts only while the active modal widget has this title, so no step acts on
    // another dialog.
    const auto dialog = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->windowTitle() == "Command Dialog" ? modal : nullptr;
    };
    const auto field = [&] { return dialog()->findChild<QLineEdit*>("1002"); };
    ModalSteps steps;
    steps
        .then(dialog,
              [&] {
                  auto* command = dialog()->findChild<QComboBox*>("1000");
                  auto* sub = dialog()->findChild<QComboBox*>("1001");
                  // Setting the index from code does not emit activated, which Qt sends only on
                  // user interaction, so the test emits it to run the dialog's handlers.
                  command->setCurrentIndex(1);
                  emit command->activated(1);
                  sub->setCurrentIndex(sub->findText("Interval"));
                  emit sub->activated(sub->currentIndex());
                  // This click leads to the only command the test sees, Get_Interval.
                  click(dialog(), "1006");
              })
        .then([&] { return !field()->text().isEmpty(); },
              [&] {
                  element1 = field()->text();
                  click(dialog(), "1");
              });
    control->GetCommandDlg();
    EXPECT_EQ(element1, "900");
    // The control handled the reply (and the prompt) too.
    waitForEvents(3);
    pumpFor(50);
    EXPECT_EQ(events, (std::vector<std::string>{"StringSent", "StringReceived", "StringReceived"}));
    EXPECT_EQ(control->GetInterval(), 900);
    EXPECT_EQ(sim->commandsReceived(), QList<QByteArray>{"Get_Interval"});

    events.clear();
    QString pageText;
    // The property page's labels are gathered to prove the page showed content. The page is then
    // closed with OK.
    whenModal(titled("General"), [&](QWidget* page) {
        for (QLabel* label : page->findChildren<QLabel*>())
            pageText += label->text();
        click(page, "1");
    });
    control->ShowProperties();
    EXPECT_FALSE(pageText.isEmpty());
    pumpFor(50);
    // The property page must send no command and fire no event.
    EXPECT_EQ(sim->commandsReceived().size(), 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(HostedControl, PortDialogCancelKeepsThePortAndOkReopensIt)
{
    createOnSimulator();
    // A negative port number makes the helper cancel the dialog.
    answerPortDialog(-1);
    control->GetPortDlg();
    control->SetInterval(10);
    // The commands from SetInterval(10) still arrive, so Cancel kept the open port.
    ASSERT_TRUE(sim->waitForCommands(2, 20000));

    answerPortDialog(port);
    control->GetPortDlg();
    ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));
    control->SetInterval(20);
    ASSERT_TRUE(sim->waitForCommands(4, 20000));
    // Only the lines of SetInterval(20) follow, so reopening the port sends nothing of its own.
    EXPECT_EQ(sim->commandsReceived().mid(2), (QList<QByteArray>{"Set_Interval(20)", "Save"}));
}

TEST_F(HostedControl, ALogRecordThatCannotBeWrittenIsReportedOncePerStreak)
{
    createOnSimulator();
    // The folder does not exist, so every record fails to be written.
    enableLogging(dir.filePath("missing-folder/readings.kel"));
    for (int i = 0; i < 2; ++i)
        sim->inject(kMeasurementLine);
    // Four events come from the two lines; the two failed writes are reported once between them.
    ASSERT_TRUE(waitForEvents(4));
    pumpFor(50);
    ASSERT_EQ(logFailures.size(), 1);
    EXPECT_TRUE(logFailures.first().contains("readings.kel")) << logFailures.first().toStdString();

    // Opened again, the dialog shows where logging goes; OK changes nothing.
    QString shownPath;
    whenModal(titled("Data Logging Settings"), [&](QWidget* dlg) {
        shownPath = dlg->findChild<QLineEdit*>("1004")->text();
        click(dlg, "1");
    });
    control->GetLogSettingsDlg();
    EXPECT_TRUE(shownPath.endsWith("readings.kel")) << shownPath.toStdString();
    // The dialog shows the full, absolute path of the log, not just the name that was given.
    EXPECT_TRUE(QFileInfo(shownPath).isAbsolute()) << shownPath.toStdString();
}

TEST_F(HostedControl, GenericHostsCallByDispatchIdentifier)
{
    createOnSimulator();
    // The interval goes in as a 16-bit integer.
    QVariantList args{qint16(45)};
    bool ok = false;
    control->Invoke(_DKel::DispSetInterval, args, &ok);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(sim->waitForCommands(2, 20000));
    sim->inject(kMeasurementLine);
    ASSERT_TRUE(pumpUntil([&] {
        return std::count(events.begin(), events.end(), "NewMeasAvailable") == 1;
    }, 5000));

    QVariantList none;
    EXPECT_EQ(control->Invoke(_DKel::DispGetInterval, none, &ok).toInt(), 45);
    QVariantList meas;
    // GetMeas fills the argument list with its three outputs: concentration, saturation and
    // temperature.
    control->Invoke(_DKel::DispGetMeas, meas, &ok);
    ASSERT_EQ(meas.size(), 3);
    EXPECT_FLOAT_EQ(meas[0].toFloat(), 250.5f);
    EXPECT_FLOAT_EQ(meas[2].toFloat(), 20.1f);
    QVariantList sent;
    control->Invoke(_DKel::DispGetLastStringSent, sent, &ok);
    // The last line SetInterval sent was Save.
    EXPECT_EQ(sent.value(0).toString(), "Save\r\n");

    whenModal(titled("Sampling Interval Setting"), [](QWidget* dlg) { click(dlg, "2"); });
    // Cancelling the dialog through Invoke returns the interval in force, 45.
    EXPECT_EQ(control->Invoke(_DKel::DispGetIntervalSettingDlg, none, &ok).toInt(), 45);

    // 0, 12 and -1 name no method, so Invoke reports failure through ok.
    for (int bad : {0, 12, -1}) {
        control->Invoke(bad, none, &ok);
        EXPECT_FALSE(ok) << bad;
    }
    QVariantList empty;
    // A missing argument also makes the call fail.
    control->Invoke(_DKel::DispSetInterval, empty, &ok);
    EXPECT_FALSE(ok);
    // Only event ids 1 to 3 exist, so connecting id 4 must fail.
    EXPECT_FALSE(control->connectEvent(4, &host, [] {}));
}

}  // namespace

// Someone who logs without a screen gets the same file as the viewer's user:
// the control and kelcli, fed the same lines, write the same records apart
// from their time stamps.
TEST_F(HostedControl, ControlAndKelcliWriteTheSameLogFromTheSameLines)
{
    // The lines mix a prompt, a line with "#" and odd spacing, one without a temperature, and a
    // lowercase line with a non-number. Both writers must treat each one the same way, since the
    // files are compared whole.
    const QByteArray lines =
        "MEASUREMENT\t4821\t1234\tOxygen:\t250.50\tSaturation:\t95.20\tTemperature:\t20.10\r\n"
        "#\r\n"
        "MEASUREMENT #4821 1234\tOxygen: \t 251.00\tSaturation:\t95.30\tTemperature:\t20.20\r\n"
        "MEASUREMENT\t4821\t1234\tOxygen:\t1\tSaturation:\t2\r\n"  // no temperature: no record
        "measurement\t4821\t1234\tOxygen:\tx\tSaturation:\t95.4\tTemperature:\t20.3\r\n";
    const int records = 3;
    // Records are counted by CR LF, with 0 while the file does not exist yet, so waiting works
    // before the first write.
    const auto recordsIn = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("\r\n") : 0;
    };
    const auto withoutStamps = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QByteArray out;
        for (const QByteArray& record : f.readAll().split('\n')) {
            // "YYYY-MM-DD\tHH:MM:SS\t" is 20 bytes.
            EXPECT_TRUE(record.isEmpty() || (record.size() > 20 && record[10] == '\t' && record[19] == '\t'))
                << record.toStdString();
            // The date takes bytes 0 to 9 and the time bytes 11 to 18, so the tabs sit at 10 and
            // 19. Splitting on '\n' leaves the CR on each record and an empty piece at the end;
            // both pass the check unchanged.
            out += record.mid(20) + '\n';
        }
        return out;
    };

    createOnSimulator();
    logPath = dir.filePath("control.kel");
    enableLogging(logPath);
    sim->inject(lines);
    ASSERT_TRUE(pumpUntil([&] { return recordsIn(logPath) == records; }, 20000));

    SimulatorOptions options;
    options.intervalSeconds = 900;
    // A separate simulator serves kelcli, because the control still holds the first one.
    SensorSimulator other(options);
    ASSERT_TRUE(other.start());
    const QString cliLog = dir.filePath("kelcli.kel");
    QProcess cli;
    endWithTheTest(cli);
    cli.start(QStringLiteral(KEL_BIN_DIR "/kelcli"),
              {"--port", other.devicePath(), "monitor", "--seconds", "3", "--log", cliLog});
    ASSERT_TRUE(cli.waitForStarted());
    // The lines are injected only once kelcli has connected, so it does not miss them.
    ASSERT_TRUE(pumpUntil([&] { return other.clientConnected(); }, 20000));
    other.inject(lines);
    ASSERT_TRUE(pumpUntil([&] { return recordsIn(cliLog) == records; }, 20000));
    // kelcli is stopped and waited for before its log is compared.
    cli.terminate();
    ASSERT_TRUE(cli.waitForFinished(30000));

    const QByteArray fromControl = withoutStamps(logPath);
    EXPECT_EQ(fromControl, withoutStamps(cliLog));
    EXPECT_TRUE(fromControl.startsWith("MEASUREMENT\t4821\t1234\tOxygen:\t250.50\t"));
    // "#4821 1234" ends up as "48211234", and " 251.00" loses its spaces, in both logs alike.
    EXPECT_TRUE(fromControl.contains("MEASUREMENT48211234\tOxygen:\t251.00\t"));
}
