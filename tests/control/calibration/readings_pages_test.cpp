// The calibration readings pages without a sensor: the stabilisation rule on
// consecutive single-precision temperatures against an injected wall clock,
// the status texts, and the Second Point page's reminder to change solutions.
#include "control/calibration/dialogs/CPage4.h"
#include "control/calibration/dialogs/CPage5.h"
#include "control/calibration/dialogs/CWizard.h"
#include "control/calibration/dialogs/StabilisationCheck.h"
#include "control/link/LineProtocol.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kel::test;

namespace {

QByteArray measurement(float saturation, float temperature)
{
    return "MEASUREMENT\t4821\t1\tOxygen:\t250.5\tSaturation:\t" + QByteArray::number(saturation) +
           "\tTemperature:\t" + QByteArray::number(temperature) + "\r\n";
}

TEST(StabilisationCheck, ConsecutiveTemperaturesWithinATenthForMoreThan120Seconds)
{
    struct Case {
        const char* legend;
        float previous, latest;
        qint64 elapsed;    // since the window start
        bool stable;
        bool restarted;
    };
    const Case cases[] = {
        {"quiet 120 s is not enough", 20.0f, 20.05f, 120, false, false},
        {"quiet 121 s", 20.0f, 20.05f, 121, true, false},
        {"a step of 0.2 restarts", 20.0f, 20.2f, 500, false, true},
        {"downwards too", 20.2f, 20.0f, 500, false, true},
        // As single-precision values these tenths are 0.1000004 and 0.0999985 apart.
        {"20.0 to 20.1 is a tenth or more", 20.0f, 20.1f, 500, false, true},
        {"20.2 to 20.3 is less", 20.2f, 20.3f, 500, true, false},
        {"from the 0 of a fresh page", 0.0f, 0.1f, 500, false, true},
        {"from the 0 of a fresh page, just below", 0.0f, 0.09f, 500, true, false},
    };
    for (const Case& c : cases) {
        StabilisationCheck check;
        check.restart(1000);
        EXPECT_EQ(check.update(c.previous, c.latest, 1000 + c.elapsed), c.stable) << c.legend;
        EXPECT_EQ(check.windowStart(), c.restarted ? 1000 + c.elapsed : 1000) << c.legend;
    }
}

// Closes every message box that opens and counts them, so that a box the
// page should not show cannot hang the test.
class BoxCounter {
public:
    explicit BoxCounter(std::function<void()> whileOpen = {})
        : whileOpen_(std::move(whileOpen))
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++count;
            text = box->text();
            if (whileOpen_)
                whileOpen_();
            box->accept();
        });
        timer_.start();
    }
    int count = 0;
    QString text;

private:
    std::function<void()> whileOpen_;
    QTimer timer_;
};

class ReadingsPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        CalibrationTiming timing;
        timing.nowSeconds = [this] { return clock; };
        wizard.setTiming(timing);
    }
    qint64 clock = 50'000;
    CWizard wizard;  // no link: the pages send nothing
};

TEST_F(ReadingsPage, StatusTurnsStableWithTheFourteenthSteadyLineAndStaysSo)
{
    CPage4* page = wizard.firstPointPage();
    page->onShow();
    EXPECT_EQ(page->status(), CReadingsPage::waitingText());

    // A line every 10 s, each less than 0.1 from the one before; the first
    // restarts the window against the 0 shown so far.
    float temperature = 20.0f;
    for (int line = 1; line <= 14; ++line) {
        clock += 10;
        page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.5f, temperature));
        EXPECT_EQ(page->status(), line < 14 ? CReadingsPage::waitingText() : CReadingsPage::stableText())
            << "line " << line;
        temperature += 0.04f;
    }
    EXPECT_FLOAT_EQ(page->shownReading().saturation, 99.5f);
    EXPECT_EQ(page->findChild<QLineEdit*>("saturation")->text(), "99.5");
    EXPECT_EQ(page->findChild<QLineEdit*>("concentration")->text(), "250.5");

    // A jump afterwards keeps the stable text for this visit; other lines are ignored.
    clock += 10;
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.5f, temperature + 1.0f));
    EXPECT_EQ(page->status(), CReadingsPage::stableText());
    page->OnLineReceived(kel::kPromptTrigger, "#\r\n");
    EXPECT_NEAR(page->shownReading().temperature, temperature + 1.0f, 1e-3);

    // Showing the page again starts over from the window start it sets.
    page->onShow();
    EXPECT_EQ(page->status(), CReadingsPage::waitingText());
    clock += 120;
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.5f, temperature + 1.0f));
    EXPECT_EQ(page->status(), CReadingsPage::waitingText());
    clock += 1;
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.5f, temperature + 1.0f));
    EXPECT_EQ(page->status(), CReadingsPage::stableText());
}

TEST_F(ReadingsPage, ReminderEveryFifthHighSaturationLineWithoutStackingBoxes)
{
    CPage5* page = wizard.secondPointPage();
    page->onShow();
    // Lines that arrive while the box is open count towards the next reminder.
    BoxCounter boxes([&] {
        for (int i = 0; i < 6; ++i)
            page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.0f, 20.0f));
    });
    for (int line = 1; line <= 4; ++line)
        page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.0f, 20.0f));
    EXPECT_EQ(boxes.count, 0);
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.0f, 20.0f));
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.text, "Remember to put the sensor into the Zero-Air solution");
    EXPECT_EQ(page->reminderCounter(), 6);

    // Saturation 90 never reminds; the counter lives on across visits.
    BoxCounter none;
    for (int line = 0; line < 20; ++line)
        page->OnLineReceived(kel::kMeasurementTrigger, measurement(90.0f, 20.0f));
    EXPECT_EQ(none.count, 0);
    page->onShow();
    EXPECT_EQ(page->reminderCounter(), 26);
}

TEST_F(ReadingsPage, ReminderRestartsTheStabilisationWindow)
{
    CPage5* page = wizard.secondPointPage();
    page->onShow();
    BoxCounter boxes([&] { clock += 5; });
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(0.5f, 20.0f));  // restart against 0
    for (int line = 0; line < 3; ++line)
        page->OnLineReceived(kel::kMeasurementTrigger, measurement(0.5f, 20.0f));
    clock += 118;
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(99.0f, 20.0f));  // fifth: a reminder
    EXPECT_EQ(boxes.count, 1);
    clock += 118;  // 241 s after the first line, 118 s after the reminder
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(0.5f, 20.0f));
    EXPECT_EQ(page->status(), CReadingsPage::waitingText());
    clock += 3;
    page->OnLineReceived(kel::kMeasurementTrigger, measurement(0.5f, 20.0f));
    EXPECT_EQ(page->status(), CReadingsPage::stableText());
}

}  // namespace
