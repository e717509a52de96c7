// What the calibration wizard refuses and what it tells: numbers that cannot
// be right stay on their page with a message and never reach the sensor; a
// step the sensor refused or left unanswered is named on the last page, which
// then offers only Back and Cancel; the Second Point page asks before taking
// the zero point in air-saturated water and shows no reading before the
// first one; Escape cancels; the coefficient table shows whole values.
#include "control/calibration/dialogs/CPage5.h"
#include "control/calibration/dialogs/CPage8.h"
#include "tests/control/calibration/WizardTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace kel::test;

namespace {

// Adds to the simulator-backed wizard fixture a helper for a Next press that must be refused with
// a message box.
class WizardTruth : public WizardOnSimulator {
protected:
    // Next expecting a message box; returns its text (the box is answered with OK).
    QString nextRefused()
    {
        QString text;
        // The handler is set up before next(0), so it is waiting when the box opens during that
        // call. Accepting the box lets the press finish while the wizard stays on its page.
        whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
            text = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        // Zero lines are asked for, and the list must come back empty. This proves that the
        // refused value never went out as a command.
        const QList<QByteArray> sent = next(0);
        EXPECT_EQ(sent, QList<QByteArray>{}) << "nothing impossible reaches the sensor";
        return text;
    }
};

TEST_F(WizardTruth, ImpossibleNumbersStayOnTheirPageAndNothingIsSent)
{
    startSensor();
    // The field is the objectName of the page's QLineEdit. The message is the exact text the
    // wizard must show for that input.
    struct Case { int page; const char* field; QString typed; QString message; };
    const QString pressure = "The air pressure must be between 500 and 1100 hPa.";
    const QString salinity = "The salinity must be between 0 and 45 ppt.";
    // The cases sit just outside each end of the range. "499,9" must get the range message and not
    // the number message, so a comma decimal counts as a number here. "1e30" parses but is out of
    // range, while "inf", empty text and text with a unit are no numbers at all.
    const Case cases[] = {
        {CWizard::AirPressure, "airPressure", "-5", pressure},
        {CWizard::AirPressure, "airPressure", "499,9", pressure},
        {CWizard::AirPressure, "airPressure", "1100.1", pressure},
        {CWizard::AirPressure, "airPressure", "1e30", pressure},
        {CWizard::AirPressure, "airPressure", "inf", "Please enter a number."},
        {CWizard::AirPressure, "airPressure", "", "Please enter a number."},
        {CWizard::Salinity, "salinity", "-1000", salinity},
        {CWizard::Salinity, "salinity", "-0.1", salinity},
        {CWizard::Salinity, "salinity", "45.5", salinity},
        {CWizard::Salinity, "salinity", "35 ppt", "Please enter a number."},
    };
    // Each case opens a fresh wizard on its page and destroys it afterwards. A refusal in one case
    // therefore leaves nothing behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        openWizard(c.page);
        // The page gets 20 ms of events to settle before the text is typed.
        pumpFor(20);
        wizard->findChild<QLineEdit*>(c.field)->setText(c.typed);
        EXPECT_EQ(nextRefused(), c.message);
        EXPECT_EQ(wizard->currentId(), c.page);
        EXPECT_EQ(wizard->findChild<QLineEdit*>(c.field)->text(), c.typed);  // kept for correction
        wizard->reject();
        wizard.reset();
    }

    // The ends of the ranges are taken.
    openWizard(CWizard::AirPressure);
    wizard->findChild<QLineEdit*>("airPressure")->setText("500");
    // QList::value gives an empty array when the list is short, so too few lines fail the
    // comparison instead of indexing out of range. Here the second of the four lines carries the
    // pressure, printed with six decimals.
    EXPECT_EQ(next(4).value(1), "Set_CalAirPressure(500.000000)");
    wizard->reject();
    openWizard(CWizard::Salinity);
    wizard->findChild<QLineEdit*>("salinity")->setText("45");
    // 45 is the top of the salinity range and is accepted, giving three lines with the value
    // second.
    EXPECT_EQ(next(3).value(1), "Set_Salinity(45.000000)");
}

TEST_F(WizardTruth, ACoefficientCellThatIsNoNumberKeepsThePage)
{
    startSensor();
    openWizard(CWizard::Foil);
    awaitCoefficients();
    // "1,5" is refused in a coefficient cell, although "499,9" reached the range check on the air
    // pressure page. The message asks for a decimal point.
    for (const QString typed : {"abc", "1,5", "", "inf"}) {
        SCOPED_TRACE(typed.toStdString());
        edit("C1Coef", 3, typed);
        EXPECT_EQ(nextRefused(), QStringLiteral("C1Coef, Element 3: \"%1\" is not a number. Please enter it as the "
                                                "calibration certificate gives it, with a decimal point.")
                                     .arg(typed));
        EXPECT_EQ(wizard->currentId(), CWizard::Foil);
    }
    // A valid cell is sent as typed, not reformatted. Element 3 is the third of the four values in
    // the command, so elements count from 1.
    edit("C1Coef", 3, "-4.52941E-06");
    EXPECT_EQ(next(3), (QList<QByteArray>{"Set_Protect(1)", "Set_C1Coef(-295.004,10.1093,-4.52941E-06,0.00171447)",
                                          "Save"}));
}

TEST_F(WizardTruth, TheLastPageNamesARefusedOrUnansweredStepAndOffersOnlyBackAndCancel)
{
    startSensor();
    openWizard(CWizard::Salinity);
    pumpFor(20);
    wizard->findChild<QLineEdit*>("salinity")->setText("35");
    // The sensor refuses the salinity line (and takes the two around it).
    sim->setDeaf(true);
    // The command count is taken before Next, so the wait below counts only this page's three
    // lines.
    const qsizetype before = sim->commandsReceived().size();
    wizard->next();
    receivedAfter(before, 3);
    // There is one reply per line: a prompt for the first and the third, and SYNTAX ERROR for
    // Set_Salinity. The outcome text then quotes that command and that reply.
    sim->inject("#\r\nSYNTAX ERROR\r\n#\r\n");
    auto* last = static_cast<CPage8*>(wizard->page(CWizard::Finished));
    // pumpUntil gives up after 20000 ms and returns false. The outcome text is printed so that a
    // wrong message shows in the failure.
    ASSERT_TRUE(pumpUntil([&] { return last->outcomeText().startsWith("The sensor is not"); }, 20000))
        << last->outcomeText().toStdString();
    EXPECT_EQ(last->outcomeText(),
              "The sensor is not calibrated: the step \"Salinity\" failed. The sensor refused "
              "\"Set_Salinity(35.000000)\" (SYNTAX ERROR).\n\nPress Back to repeat the steps from there, or Cancel "
              "to leave the wizard.");
    // Finish stays disabled after any failure, so the only ways on are Back or Cancel.
    EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isEnabled());
    EXPECT_TRUE(wizard->button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(wizard->button(QWizard::CancelButton)->isEnabled());

    // Repeated and taken: now the page says so.
    sim->setDeaf(false);
    wizard->back();
    pumpFor(20);
    // Going back one page and pressing Next again repeats the step with a simulator that answers.
    next(3);
    ASSERT_TRUE(pumpUntil([&] { return last->outcomeText() == CPage8::calibratedText(); }, 20000))
        << last->outcomeText().toStdString();
    EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isEnabled());

    // A sensor that stopped answering.
    wizard->setReplyTimeouts(200, 200);
    sim->setDeaf(true);
    wizard->back();
    pumpFor(20);
    next(3);
    ASSERT_TRUE(pumpUntil([&] { return last->outcomeText().startsWith("The sensor is not"); }, 20000));
    EXPECT_TRUE(last->outcomeText().contains("The sensor did not answer \"Set_Protect(1)\"."))
        << last->outcomeText().toStdString();
    EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isEnabled());
    // The simulator is made to answer again before the test ends.
    sim->setDeaf(false);
}

TEST_F(WizardTruth, SecondPointAsksBeforeTakingTheZeroPointInAirSaturatedWater)
{
    SimulatorOptions options;
    // The simulated water is air saturated at 100 %, so the readings rise above the 95 % that
    // makes the page ask.
    options.solution.kind = SensorSolution::Kind::AirSaturated;
    options.solution.saturation = 100.0;
    startSensor(options);
    openWizard(CWizard::SecondPoint);
    pumpFor(20);
    CPage5* zero = wizard->secondPointPage();
    // Empty fields, not zeros, are expected before the first sample.
    for (const char* field : {"concentration", "saturation", "temperature"})
        EXPECT_EQ(zero->findChild<QLineEdit*>(field)->text(), "") << "no reading yet, not a zero";
    prepare({"Do_Sample"});
    // The question depends on the shown reading, so Next is pressed only after a reading above 95
    // has arrived.
    ASSERT_TRUE(pumpUntil([&] { return zero->shownReading().saturation > 95.0f; }, 20000));
    EXPECT_FALSE(zero->findChild<QLineEdit*>("saturation")->text().isEmpty());

    QString asked;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        asked = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
    });
    // Answering No sends nothing and keeps the page.
    EXPECT_EQ(next(0), QList<QByteArray>{});
    EXPECT_TRUE(asked.contains("above 95 %")) << asked.toStdString();
    EXPECT_EQ(wizard->currentId(), CWizard::SecondPoint);

    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    // After Yes, the zero point is taken between Set_Protect(1) and Set_Interval(0) plus Save, and
    // the wizard moves on to Calibrate.
    EXPECT_EQ(next(4), (QList<QByteArray>{"Set_Protect(1)", "Do_CalZero", "Set_Interval(0)", "Save"}));
    EXPECT_EQ(wizard->currentId(), CWizard::Calibrate);
}

TEST_F(WizardTruth, EscapeCancelsAndTheResizableTableShowsWholeValues)
{
    startSensor();
    // With routeLines false, the test feeds the page its coefficient line itself, through
    // OnLineReceived.
    openWizard(CWizard::Foil, /*routeLines=*/false);
    pumpFor(50);
    // The wizard counts as resizable when its minimum size is smaller than its maximum in both
    // directions.
    EXPECT_LT(wizard->minimumSize().width(), wizard->maximumSize().width());
    EXPECT_LT(wizard->minimumSize().height(), wizard->maximumSize().height());

    CPage2* page = wizard->foilPage();
    page->OnLineReceived(26, "C2Coef\t4821\t1\t-4.52941E-06\t1.23456E-07\t-9.87654E-08\t5.43210E-09\r\n");
    pumpFor(20);
    CEditListCtrl* table = page->table();
    const QFontMetrics metrics(table->font());
    // Columns 1 to 4 hold the four coefficient values of the line. Each column must be at least as
    // wide as its text in the table's font, so no value is cut off.
    for (int column = 1; column < 5; ++column) {
        const QString text = table->item(0, column)->text();
        EXPECT_GE(table->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
    }

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes to the table, not to the wizard, so the key must still end the dialog as a
    // rejection even when the table has the focus.
    QApplication::sendEvent(table, &escape);
    pumpFor(20);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
}

}  // namespace
