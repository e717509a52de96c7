// The calibration wizard against the simulated sensor, under a locale that
// writes decimal commas: the exact lines each page sends on the way forward,
// back and by the jump buttons; the phase check; edited coefficients; number
// fields that hold no number; and a mis-calibrated sensor that reads true
// after the wizard.
#include "control/calibration/dialogs/CEditListCtrl.h"
#include "control/calibration/dialogs/CPage2.h"
#include "control/calibration/dialogs/CPage4.h"
#include "control/calibration/dialogs/CWizard.h"
#include "tests/control/calibration/WizardTestSupport.h"
#include "tests/support/ManualSearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kel::test;

namespace {

TEST_F(WizardOnSimulator, ForwardPathSendsEachPagesLinesAndLeavesAMiscalibratedSensorReadingTrue)
{
    SimulatorOptions options;
    options.foilDriftGain = 1.06;   // reads about 6 % low in air before calibration
    options.foilDriftOffset = -1.0;
    options.solution.kind = SensorSolution::Kind::AirSaturated;
    options.solution.saturation = 100.0;
    startSensor(options);
    const auto saturationNow = [this] {
        int readings = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&session, &SensorSession::newMeasAvailable, [&readings] { ++readings; });
        const qsizetype before = sim->commandsReceived().size();
        session.link().send("Do_Sample");
        receivedAfter(before, 1);
        pumpUntil([&readings] { return readings > 0; }, 20000);  // the sample's reading, not an older one
        QObject::disconnect(counting);
        return double(session.latestReading().saturation);
    };
    EXPECT_LT(saturationNow(), 97.0);
    const qsizetype start = sim->commandsReceived().size();

    openWizard();
    EXPECT_EQ(receivedAfter(start, 3), (QList<QByteArray>{"Get_Interval", "Set_Interval(0)", "Save"}));
    EXPECT_EQ(wizard->windowTitle(), "2 Points Calibration - Welcome");

    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Set_Salinity(0)", "Save", "Get_All"}));
    awaitCoefficients();
    EXPECT_EQ(wizard->foilPage()->table()->rowCount(), 9);  // PhaseCoef is kept, not shown
    EXPECT_EQ(next(0), QList<QByteArray>{});                // gain 1.02: nothing to put right

    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Set_CalAirPressure(1013.000000)", "Set_Interval(10)",
                                          "Save"}));
    // The First Point page shows the readings and, once the temperature has
    // held for more than 120 s, says so.
    CPage4* air = wizard->firstPointPage();
    ASSERT_TRUE(pumpUntil([&] { return air->shownReading().saturation > 50.0f; }, 20000));
    EXPECT_EQ(air->status(), CReadingsPage::waitingText());
    clock += 121;
    ASSERT_TRUE(pumpUntil([&] { return air->status() == CReadingsPage::stableText(); }, 20000));

    EXPECT_EQ(next(2), (QList<QByteArray>{"Set_Protect(1)", "Do_CalAir"}));
    EXPECT_EQ(wizard->currentId(), CWizard::SecondPoint);
    sim->setSolution({SensorSolution::Kind::ZeroOxygen, 0.0});
    pumpFor(300);
    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Do_CalZero", "Set_Interval(0)", "Save"}));
    EXPECT_EQ(next(2), (QList<QByteArray>{"Set_Protect(1)", "Do_Calibrate"}));

    wizard->findChild<QLineEdit*>("salinity")->setText("35.5");
    EXPECT_EQ(next(3), (QList<QByteArray>{"Set_Protect(1)", "Set_Salinity(35.500000)", "Save"}));
    EXPECT_EQ(sim->property("Salinity"), QList<QByteArray>{"35.500000"});
    EXPECT_EQ(wizard->currentId(), CWizard::Finished);
    EXPECT_EQ(wizard->windowTitle(), "2 Points Calibration -  Finished");
    wizard->button(QWizard::FinishButton)->click();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    const double zero = saturationNow();
    sim->setSolution({SensorSolution::Kind::AirSaturated, 100.0});
    const double airSaturated = saturationNow();
    EXPECT_NEAR(zero, 0.0, 1.0);
    EXPECT_NEAR(airSaturated, 100.0, 1.0);
}

TEST_F(WizardOnSimulator, PhaseCheckPutsAGainOutside0_6To1_4BackTo1)
{
    startSensor();
    struct Case { const char* gain; QList<QByteArray> lines; };
    const Case cases[] = {
        {"0.5", {"Set_Protect(1)", "Set_PhaseCoef(-2.05,1.0,0.00000,0.00000)", "Save"}},
        {"1.5", {"Set_Protect(1)", "Set_PhaseCoef(-2.05,1.0,0.00000,0.00000)", "Save"}},
        {"1.02", {}},
        {"1.4", {}},
        {"0.6", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        prepare({"Set_Protect(1)", "Set_PhaseCoef(-2.05," + QByteArray(c.gain) + ",0.00000,0.00000)", "Save"});
        const qsizetype before = sim->commandsReceived().size();
        openWizard(CWizard::Foil);
        EXPECT_EQ(receivedAfter(before, 1), QList<QByteArray>{"Get_All"});
        awaitCoefficients();
        EXPECT_EQ(next(c.lines.size()), c.lines);
        wizard->reject();
        wizard.reset();
    }
}

TEST_F(WizardOnSimulator, EditedRowsAreWrittenInListOrderAndAgainAfterGoingBack)
{
    startSensor();
    const qsizetype start = sim->commandsReceived().size();
    openWizard(CWizard::Foil);
    awaitCoefficients();
    edit("C1Coef", 3, "7");
    EXPECT_EQ(next(3), (QList<QByteArray>{"Set_Protect(1)", "Set_C1Coef(-295.004,10.1093,7,0.00171447)", "Save"}));

    // Back re-reads every property and rebuilds the table; the C1Coef row is
    // still marked and is written again with what the sensor now holds.
    const qsizetype before = sim->commandsReceived().size();
    wizard->back();
    EXPECT_EQ(receivedAfter(before, 1), QList<QByteArray>{"Get_All"});
    awaitCoefficients();
    edit("C0Coef", 1, "5453.1");
    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Set_C0Coef(5453.1,-172.839,3.31294,-0.0257102)",
                                          "Set_C1Coef(-295.004,10.1093,7,0.00171447)", "Save"}));
    EXPECT_EQ(sim->commandsReceived().size(), start + 9);
}

TEST_F(WizardOnSimulator, TheTableTakesTenRowsAndOnlyCellsThatHoldAValue)
{
    startSensor();
    // The lines come from the test, not the sensor, so each one is known.
    const qsizetype start = sim->commandsReceived().size();
    openWizard(CWizard::Foil, /*routeLines=*/false);
    EXPECT_EQ(receivedAfter(start, 1), QList<QByteArray>{"Get_All"});
    pumpFor(100);
    CPage2* page = wizard->foilPage();
    page->OnLineReceived(6, "PhaseCoef\t4821\t1\t0.3\r\n");  // no Element 2 to check
    page->OnLineReceived(14, "Salinity\t4821\t1\t0\r\n");   // not a foil property
    page->OnLineReceived(0, "MEASUREMENT\t4821\t1\tOxygen:\t1\r\n");
    for (int i = 0; i < 9; ++i)
        page->OnLineReceived(22, "f1\t4821\t1\t0.8" + QByteArray::number(i) + "\r\n");
    page->OnLineReceived(23, "f2\t4821\t1\t0.17\r\n");  // an eleventh row has no place
    EXPECT_EQ(page->storedRowCount(), 10);
    CEditListCtrl* table = page->table();
    ASSERT_EQ(table->rowCount(), 9);
    EXPECT_EQ(table->item(8, 1)->text(), "0.88");
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(table->item(0, 2)->flags() & Qt::ItemIsEditable);

    // An edit through the table's own editor lands in the stored row and marks it.
    EXPECT_EQ(table->modifiedMask(), 0u);
    table->setFocus();
    table->setCurrentCell(0, 1);  // a click on the cell starts its edit
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("0.9");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    pumpFor(20);  // the view commits a finished edit from its event loop
    EXPECT_EQ(table->item(0, 1)->text(), "0.9");
    EXPECT_EQ(table->modifiedMask(), 1u);
    EXPECT_EQ(table->modifiedNames(), QList<QByteArray>{"f1"});

    // The short PhaseCoef row is left alone; the edited row is written.
    EXPECT_EQ(next(3), (QList<QByteArray>{"Set_Protect(1)", "Set_f1(0.9)", "Save"}));
    EXPECT_EQ(wizard->currentId(), CWizard::AirPressure);
}

TEST_F(WizardOnSimulator, JumpButtonsSendNothingAndANumberFieldWithoutANumberStaysPut)
{
    startSensor();
    const qsizetype start = sim->commandsReceived().size();
    openWizard(CWizard::AirPressure);
    pumpFor(50);

    auto* pressure = wizard->findChild<QLineEdit*>("airPressure");
    EXPECT_EQ(pressure->text(), "1013");
    pressure->setText("high");
    QString told;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        told = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    EXPECT_EQ(next(0), QList<QByteArray>{});
    EXPECT_EQ(told, "Please enter a number.");
    EXPECT_EQ(wizard->currentId(), CWizard::AirPressure);

    click(wizard.get(), "toSecondPoint");
    EXPECT_EQ(wizard->currentId(), CWizard::SecondPoint);
    pumpFor(100);
    click(wizard.get(), "toCalibrate");
    EXPECT_EQ(wizard->currentId(), CWizard::Calibrate);
    // Only the Calibrate page's own on-show lines.
    EXPECT_EQ(receivedAfter(start, 2), (QList<QByteArray>{"Set_Interval(0)", "Save"}));
    pumpFor(150);
    EXPECT_EQ(sim->commandsReceived().size(), start + 2);

    // Back goes to the page before in order, also after a jump: through
    // both readings pages to the pressure page, sending nothing.
    const qsizetype beforeBack = sim->commandsReceived().size();
    for (int id : {CWizard::SecondPoint, CWizard::FirstPoint, CWizard::AirPressure}) {
        wizard->back();
        EXPECT_EQ(wizard->currentId(), id);
        pumpFor(20);
    }
    ASSERT_EQ(wizard->currentId(), CWizard::AirPressure);
    EXPECT_EQ(sim->commandsReceived().size(), beforeBack);
    // A decimal comma as typed on this locale.
    pressure->setText("1002,5");
    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Set_CalAirPressure(1002.500000)", "Set_Interval(10)",
                                          "Save"}));
}

TEST(Wizard, PagesCarryTheirCaptionsAndTitlesAndF1AsksForTheManual)
{
    CWizard wizard;
    EXPECT_EQ(wizard.windowTitle(), "Wizard");
    const std::pair<int, const char*> captions[] = {
        {CWizard::Welcome, "2 Points Calibration - Welcome"},
        {CWizard::Foil, "2 Points Calibration - Sensing Foil Properties"},
        {CWizard::AirPressure, "2 Points Calibration - Ambient Air Pressure"},
        {CWizard::FirstPoint, "2 Points Calibration - First Point"},
        {CWizard::SecondPoint, "2 Points Calibration - Second Point"},
        {CWizard::Calibrate, "2 Points Calibration - Calibrate"},
        {CWizard::Salinity, "2 Points Calibration - Salinity Setting"},
        {CWizard::Finished, "2 Points Calibration -  Finished"},
    };
    for (const auto& [id, caption] : captions) {
        auto* page = static_cast<CWizardPage*>(wizard.page(id));
        EXPECT_EQ(page->caption(), caption);
        const QLabel* title = page->findChild<QLabel*>("title");
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(title->font().pixelSize(), 16);
        EXPECT_EQ(page->palette().color(QPalette::Window), QColor(Qt::white));
    }
    EXPECT_EQ(wizard.page(CWizard::Welcome)->findChild<QLabel*>("title")->text(),
              "Welcome to the 2 Points Optode Oxygen Sensor Calibration Wizard");

    bool asked = false;
    {
        const ManualOnlyIn nowhere;  // not the manual of the build tree
        whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
            asked = static_cast<QMessageBox*>(box)->text() == "Help file not found.\n\n Click OK to locate the file.";
            static_cast<QMessageBox*>(box)->reject();
        });
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(wizard.page(CWizard::AirPressure)->findChild<QLineEdit*>("airPressure"), &f1);
    }
    EXPECT_TRUE(asked);
}

}  // namespace
