// The viewer's own dialogs as real widgets: plot settings (apply, the
// question on switching and closing, the Minimum/Maximum refusal), the
// graph time range and its conversion into intervals, the line lists.

#include "ViewerTestSupport.h"

#include "viewer/app/CColorButton.h"
#include "viewer/app/CGraphRangeDlg.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/app/CListBoxView.h"
#include "viewer/app/CPlotSettingsDlg.h"
#include "viewer/app/CRTForm.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

using namespace kel::test;

namespace {

// Answers the next message box with `button` and keeps its text.
void answerBox(QMessageBox::StandardButton button, QString* text)
{
    // Callers set this up before the action that opens the box, since the box runs modally and
    // blocks until answered. The pointer is copied into the lambda, so the QString it points at
    // must still exist when the box appears.
    whenModal(ofType<QMessageBox>(), [=](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        *text = box->text();
        // The text is read first, while the box is still open; clicking the standard button then
        // closes it with that answer.
        box->button(button)->click();
    });
}

}  // namespace

// Each test starts a viewer at interval 0 and opens the plot settings dialog on its plot view, so
// the dialog begins on the first of the three curves.
class PlotSettings : public ViewerFixture {
protected:
    void SetUp() override
    {
        StartViewer(0);
        dialog_ = std::make_unique<CPlotSettingsDlg>(frame_->PlotView(), frame_.get());
        dialog_->show();
    }
    void TearDown() override
    {
        // The dialog goes before the fixture tears down the frame it was built with, so it never
        // outlives the frame it was given.
        dialog_.reset();
        ViewerFixture::TearDown();
    }
    template <class T>
    T* field(const char* id) { return dialog_->findChild<T*>(id); }
    // Reads what Apply actually stored in the chart, not what the dialog shows.
    CurveRecord& curve(int i) { return *frame_->PlotView()->Chart().GetCurve(i); }

    std::unique_ptr<CPlotSettingsDlg> dialog_;
};

TEST_F(PlotSettings, OpensOnTheFirstCurveAndAppliesColourStyleAndRange)
{
    EXPECT_EQ(dialog_->windowTitle(), "Plot settings");
    auto* variable = field<QComboBox>("1007");
    ASSERT_EQ(variable->count(), 3);
    EXPECT_EQ(variable->currentText(), "Oxygen Concentration");
    EXPECT_EQ(field<QComboBox>("1016")->currentText(), "µM");
    EXPECT_EQ(field<QLineEdit>("1014")->text(), "0");
    EXPECT_EQ(field<QLineEdit>("1015")->text(), "500");
    EXPECT_FALSE(field<QPushButton>("1019")->isEnabled());

    field<QLineEdit>("1015")->setText("600");
    // In Qt, setText alone does not emit textEdited, so the signal is emitted by hand for the
    // dialog to see a user edit and enable Apply.
    emit field<QLineEdit>("1015")->textEdited("600");
    field<QComboBox>("1011")->setCurrentIndex(2);
    EXPECT_TRUE(field<QPushButton>("1019")->isEnabled());
    // After Apply the button greys out again, the curve takes maximum 600 and pen style 2, and the
    // first curve's grid row shows 600 in column 7.
    field<QPushButton>("1019")->click();
    EXPECT_FALSE(field<QPushButton>("1019")->isEnabled());
    EXPECT_EQ(curve(0).axisMax, 600.0);
    EXPECT_EQ(curve(0).penStyle, 2);
    EXPECT_EQ(curve(0).rangeText, "0 - 500 µM");
    EXPECT_EQ(frame_->Form()->Grid()->item(1, 7)->text(), "600");
}

TEST_F(PlotSettings, SwitchingCurvesAsksAboutTheEditedOneAndNoDiscards)
{
    field<QLineEdit>("1015")->setText("450");
    emit field<QLineEdit>("1015")->textEdited("450");
    QString question;
    // No drops the pending 450: the curve keeps 500, and the dialog moves to the third curve,
    // loading its own maximum 30 and unit °C with nothing pending.
    answerBox(QMessageBox::No, &question);
    field<QComboBox>("1007")->setCurrentIndex(2);
    EXPECT_EQ(question, "Save changes for <Oxygen Concentration> ?");
    EXPECT_EQ(curve(0).axisMax, 500.0);
    EXPECT_EQ(dialog_->EditedIndex(), 2);
    EXPECT_EQ(field<QLineEdit>("1015")->text(), "30");
    EXPECT_EQ(field<QComboBox>("1016")->currentText(), "°C");
    EXPECT_FALSE(dialog_->ApplyEnabled());
}

TEST_F(PlotSettings, AMinimumNotBelowTheMaximumIsRefusedAndTheInputKept)
{
    // With the Minimum at 0, a Maximum of 0 (equal) and of -5 (below) are both refused. The typed
    // text stays and Apply stays enabled, so it can be corrected.
    for (const char* maximum : {"0", "-5"}) {
        SCOPED_TRACE(maximum);
        field<QLineEdit>("1015")->setText(maximum);
        emit field<QLineEdit>("1015")->textEdited(maximum);
        QString message;
        answerBox(QMessageBox::Ok, &message);
        field<QPushButton>("1019")->click();
        EXPECT_EQ(message, "The Minimum must be smaller than the Maximum.");
        EXPECT_EQ(curve(0).axisMax, 500.0);
        EXPECT_EQ(field<QLineEdit>("1015")->text(), maximum);
        EXPECT_TRUE(dialog_->ApplyEnabled());
    }
    // A Yes on switching that cannot be applied keeps the dialog on the curve.
    QString question, refusal;
    // A switch with a bad pending value brings two boxes: the save question, answered Yes, then
    // the refusal of that value. The second handler matches the refusal by its text and accepts
    // it.
    answerBox(QMessageBox::Yes, &question);
    whenModal([](QWidget* w) { return static_cast<QMessageBox*>(w)->text().startsWith("The Minimum"); },
              [&](QWidget* w) {
                  refusal = static_cast<QMessageBox*>(w)->text();
                  static_cast<QMessageBox*>(w)->accept();
              });
    field<QComboBox>("1007")->setCurrentIndex(1);
    // The event loop runs so both boxes open and close before the checks; the refusal keeps the
    // dialog on curve 0 and sets the combo back to it.
    pumpFor(50);
    EXPECT_EQ(dialog_->EditedIndex(), 0);
    EXPECT_EQ(field<QComboBox>("1007")->currentIndex(), 0);
    // Not a number at all.
    field<QLineEdit>("1014")->setText("abc");
    QString notNumber;
    answerBox(QMessageBox::Ok, &notNumber);
    field<QPushButton>("1019")->click();
    EXPECT_EQ(notNumber, "Please enter a number.");
    EXPECT_EQ(curve(0).axisMin, 0.0);
}

TEST_F(PlotSettings, AnAxisEndThatIsNotFiniteOrAbsurdForTheUnitIsRefused)
{
    // Curve 0 is the concentration in µM, curve 2 the temperature in °C.
    struct Case { int curve; const char* id; const char* text; QString message; };
    // The allowed span depends on the unit: ±10000 for µM here, ±200 for °C in the last case.
    const QString minimumUM = "The Minimum must lie between -10000 and 10000 µM.";
    const QString maximumUM = "The Maximum must lie between -10000 and 10000 µM.";
    // 1e308 is finite but far outside the span; inf, -inf and nan are not finite; -10001 is one
    // past the lower end.
    const Case cases[] = {
        {0, "1015", "1e308", maximumUM},
        {0, "1015", "inf", maximumUM},
        {0, "1014", "-inf", minimumUM},
        {0, "1014", "nan", minimumUM},
        {0, "1014", "-10001", minimumUM},
        {2, "1015", "250", "The Maximum must lie between -200 and 200 °C."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        field<QComboBox>("1007")->setCurrentIndex(c.curve);
        // Lets the switch to the case's curve finish, so its range is loaded before it is
        // recorded.
        pumpFor(10);
        const double min = curve(c.curve).axisMin, max = curve(c.curve).axisMax;
        field<QLineEdit>(c.id)->setText(c.text);
        emit field<QLineEdit>(c.id)->textEdited(c.text);
        QString message;
        answerBox(QMessageBox::Ok, &message);
        field<QPushButton>("1019")->click();
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(curve(c.curve).axisMin, min);
        EXPECT_EQ(curve(c.curve).axisMax, max);
        EXPECT_EQ(field<QLineEdit>(c.id)->text(), c.text);  // kept for correction
        // Put the field back, so the next switch of curve has nothing pending.
        field<QLineEdit>(c.id)->setText(QString::number(c.id == QByteArray("1014") ? min : max));
        field<QPushButton>("1019")->click();
        EXPECT_FALSE(dialog_->ApplyEnabled());
    }
    // The largest sensible range is taken.
    field<QComboBox>("1007")->setCurrentIndex(0);
    pumpFor(10);
    field<QLineEdit>("1015")->setText("10000");
    emit field<QLineEdit>("1015")->textEdited("10000");
    field<QPushButton>("1019")->click();
    EXPECT_EQ(curve(0).axisMax, 10000.0);
}

TEST_F(PlotSettings, AUnitChangeCarriesTheRangeIntoTheNewUnit)
{
    // 0 - 500 µM is 0 - 16 mg/l: switching the unit must not leave 500 in
    // the Maximum, which would then read as 500 mg/l and be refused.
    auto* unit = field<QComboBox>("1016");
    // A unit change converts both fields at once. 500 µM times 32 gives 16000 µg/l, that is 16
    // mg/l, and 0 stays 0.
    unit->setCurrentIndex(unit->findText("mg/l"));
    EXPECT_EQ(field<QLineEdit>("1014")->text(), "0");
    EXPECT_EQ(field<QLineEdit>("1015")->text(), "16");
    field<QPushButton>("1019")->click();
    EXPECT_FALSE(dialog_->ApplyEnabled()) << "the carried range is taken";
    EXPECT_EQ(curve(0).unit, "mg/l");
    EXPECT_EQ(curve(0).axisMax, 16.0);
    EXPECT_EQ(curve(0).rangeText, "0 - 16 mg/l");

    // And back: a range typed in mg/l reads the same in µM.
    field<QLineEdit>("1015")->setText("12");
    emit field<QLineEdit>("1015")->textEdited("12");
    unit->setCurrentIndex(unit->findText("µM"));
    // 12 mg/l divided by the same 32 is 0.375 mmol/l, shown as 375 µM.
    EXPECT_EQ(field<QLineEdit>("1015")->text(), "375");
}

TEST_F(PlotSettings, CloseWithAChosenColourAsksAndYesRecoloursCurveAndCell)
{
    // The handler is set before the button opens the colour dialog; it picks the colour and
    // accepts without user input.
    whenModal<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    });
    field<CColorButton>("1010")->click();
    // Red sits in the lowest byte: red 10 = 0x0A, green 20 = 0x14 and blue 30 = 0x1E give
    // 0x1E140A.
    EXPECT_EQ(field<CColorButton>("1010")->colour(), 0x1E140Au);
    QString question;
    answerBox(QMessageBox::Yes, &question);
    // Closing with a pending colour asks the same save question as switching. Yes stores the
    // colour in the curve and paints the curve's grid cell, then the dialog hides.
    field<QPushButton>("2")->click();
    EXPECT_EQ(question, "Save changes for <Oxygen Concentration> ?");
    EXPECT_EQ(curve(0).colour, 0x1E140Au);
    EXPECT_EQ(frame_->Form()->Grid()->item(1, 1)->background().color(), QColor(10, 20, 30));
    EXPECT_FALSE(dialog_->isVisible());
}

// Minutes and seconds are summed into one range and checked against the interval from SetInterval.
// Each fresh dialog opens on 2 minutes 0 seconds, whatever the interval.
TEST(GraphRange, WholeNumbersOfAtLeastThirtySecondsThatTheChartCanHold)
{
    const QString tooShort = "The graph time range must be greater than 30 seconds";
    const QString notANumber = "Please enter a number.";
    const QString tooLong = "The graph time range is too long: the chart holds at most 86400 sampling intervals "
                            "in its window.";
    struct Case {
        const char* minutes;
        const char* seconds;
        int interval;
        QString refusal;  // empty: accepted
    };
    // At interval 2, 30 s passes and 29 s does not. -1 min plus 100 s is 40 s, accepted. Spaces
    // and a plus sign pass; a trailing letter, a decimal comma or empty fields do not. At interval
    // 1, 1440 min is 86400 s, exactly the limit, while 1441 min (86460) is refused. At interval 0,
    // 2880 min (172800 s) passes, as 0 counts as 2 s. 35791394 min is 2147483640 s and is refused.
    const Case cases[] = {
        {"0", "30", 2, {}},           {"0", "29", 2, tooShort},     {"-1", "100", 2, {}},
        {" 2 ", "+5", 2, {}},         {"1", "abc", 2, notANumber},  {"", "", 2, notANumber},
        {"  2x", "5", 2, notANumber}, {"1,5", "0", 2, notANumber},  {"1440", "0", 1, {}},
        {"1441", "0", 1, tooLong},    {"2880", "0", 0, {}},         {"35791394", "0", 1, tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minutes) + "/" + c.seconds);
        CGraphRangeDlg dialog;
        dialog.SetInterval(c.interval);
        EXPECT_EQ(dialog.MinutesEdit()->text(), "2");
        EXPECT_EQ(dialog.SecondsEdit()->text(), "0");
        dialog.MinutesEdit()->setText(c.minutes);
        dialog.SecondsEdit()->setText(c.seconds);
        QString message;
        // Only refused cases open a box, so only they get an answer; for accepted cases the
        // message stays empty, matching their empty refusal.
        if (!c.refusal.isEmpty())
            answerBox(QMessageBox::Ok, &message);
        dialog.show();
        // The button named "1" is the accepting one; pumpFor lets a refusal box be answered before
        // the result is read.
        dialog.findChild<QPushButton*>("1")->click();
        pumpFor(10);
        const bool accepted = c.refusal.isEmpty();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted);
        // Every refusal keeps the dialog open with the input.
        EXPECT_EQ(dialog.isVisible(), !accepted);
        EXPECT_EQ(dialog.MinutesEdit()->text(), c.minutes);
        EXPECT_EQ(message, c.refusal);
    }
}

TEST(GraphRange, SecondsBecomeIntervalsOfAtLeastFifteen)
{
    struct Case {
        int seconds, interval, intervals;
    };
    // Seconds over interval, truncated and raised to at least 15: 30/2 = 15; 300/60 = 5 becomes
    // 15; 40/5 = 8 becomes 15; 100 at interval 0 uses 2 s, giving 50; 600/7 = 85.7 becomes 85; -40
    // becomes 15.
    const Case cases[] = {{30, 2, 15}, {300, 60, 15}, {40, 5, 15}, {100, 0, 50}, {600, 7, 85}, {-40, 5, 15}};
    for (const Case& c : cases)
        EXPECT_EQ(CGraphRangeDlg::WindowIntervals(c.seconds, c.interval), c.intervals)
            << c.seconds << " s at " << c.interval;
}

class GraphRangeInFrame : public ViewerFixture {};

TEST_F(GraphRangeInFrame, OkResizesTheWindowKeepingTheReadings)
{
    StartViewer(0);
    for (int i = 0; i < 4; ++i)
        Feed(200, 90, 20);
    // The handler enters 1 minute 40 seconds and confirms. Triggering command 32813 below opens
    // that dialog.
    whenModal(titled("Graph Time Range"), [](QWidget* dlg) {
        dlg->findChild<QLineEdit*>("1012")->setText("1");
        dlg->findChild<QLineEdit*>("1013")->setText("40");
        click(dlg, "1");
    });
    frame_->Command(32813)->trigger();
    CRealTimeGraph& chart = frame_->PlotView()->Chart();
    EXPECT_EQ(chart.WindowIntervals, 50u);  // 100 s at the 2 s of a sensor that does not sample
    EXPECT_EQ(chart.TimeSpan, 100u);
    // The four readings fed earlier survive the resize, and plotting goes on.
    EXPECT_EQ(chart.GetSampleCount(), 4u);
    EXPECT_TRUE(frame_->PlotView()->PlottingActive());
}

TEST(LineList, KeepsTheNewestHundredFollowsTheNewestAndTracksTheWidestLine)
{
    CListBoxView list;
    list.resize(200, 100);
    list.show();
    // 80 'W' characters make by far the widest line, so its width sets the horizontal extent until
    // it is dropped.
    const QString wide = QString(80, QLatin1Char('W'));
    list.AddString(wide);
    for (int i = 1; i < 100; ++i)
        list.AddString(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.SelectedIndex(), 99);  // nothing chosen by the user: the newest is selected
    EXPECT_EQ(list.HorizontalExtent(), list.LineWidth(wide));

    list.AddString(QStringLiteral("line 100"));  // the 101st drops the first (the wide one)
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(list.item(0)->text(), "line 1");
    EXPECT_EQ(list.item(99)->text(), "line 100");
    EXPECT_EQ(list.SelectedIndex(), 99);
    EXPECT_EQ(list.HorizontalExtent(), list.LineWidth(QStringLiteral("line 100")));

    // An older line the user selected moves down with the lines at the cap...
    list.setCurrentRow(50);
    list.AddString(QStringLiteral("line 101"));
    EXPECT_EQ(list.SelectedIndex(), 50);
    EXPECT_EQ(list.item(50)->text(), "line 52");

    // ...and stays put below the cap.
    CListBoxView shorter;
    for (int i = 0; i < 10; ++i)
        shorter.AddString(QString::number(i));
    // Below the cap nothing is dropped, so row 3 keeps its line.
    shorter.setCurrentRow(3);
    shorter.AddString(QStringLiteral("10"));
    EXPECT_EQ(shorter.SelectedIndex(), 3);
    shorter.clearSelection();
    shorter.AddString(QStringLiteral("11"));
    // Once the selection is cleared, the newest line, index 11 of 12, is selected again.
    EXPECT_EQ(shorter.SelectedIndex(), 11);
}
