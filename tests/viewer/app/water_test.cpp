// View Setting > Water...: the readings table shows the oxygen compensated
// for the water, per kilogram, beside the sensor's value; nothing changes
// while it is unset, and the water is kept in the settings.

#include "ViewerTestSupport.h"

#include "viewer/app/CKelViewView.h"
#include "viewer/app/CRTForm.h"
#include "viewer/app/CWaterDlg.h"
#include "viewer/review/CReviewView.h"

#include "control/link/MeasurementLog.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTableWidget>

using namespace kel::test;

namespace {

// Holds the helpers that read the readings table, find the Water menu command and answer its
// dialog, so each test drives the setting the way the menu does.
class Water : public ViewerFixture {
protected:
    QString Value(int row) const
    {
        QTableWidgetItem* item = frame_->Form()->Grid()->item(row, CRTForm::kValueColumn);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QAction* WaterCommand() const
    {
        // Matches the exact menu texts, ampersands included; renaming either entry makes this
        // return nullptr, which the test checks before using it.
        for (QAction* menu : frame_->menuBar()->actions())
            if (menu->text() == "&View Setting")
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == "&Water...")
                        return a;
        return nullptr;
    }
    // Opens the dialog from the menu and answers it with `water` (nothing: off).
    void Answer(std::optional<kel::science::WaterConditions> water)
    {
        // The answer is arranged before the command is triggered, since the dialog only opens from
        // that trigger.
        whenModal<CWaterDlg>([water](CWaterDlg* d) {
            // Unchecking the box is the whole of "off"; the number fields are then left as the
            // dialog had them.
            d->CompensateBox()->setChecked(water.has_value());
            if (water) {
                d->SalinityBox()->setValue(water->salinity);
                d->SensorSalinityBox()->setValue(water->sensorSalinity);
                d->PressureBox()->setValue(water->pressureDbar);
            }
            d->accept();
        });
        WaterCommand()->trigger();
    }
};

TEST_F(Water, TheTableShowsPerKilogramBesideTheSensorsOxygenOnlyWhileSet)
{
    StartViewer(0);
    ASSERT_NE(WaterCommand(), nullptr);
    Feed(310.25, 95.1, 4.0);
    EXPECT_EQ(Value(1), "310.2500") << "unset: the sensor's value alone";

    // Salinity 35, sensor salinity 0, pressure 200 dbar, as the settings and dialog checks below
    // confirm.
    Answer(kel::science::WaterConditions{35, 0, 200});
    // 240.2 µmol/kg as kelcli export gives for the same reading and water.
    EXPECT_EQ(Value(1), QString::fromUtf8("310.2500  (240.2 µmol/kg)"));
    EXPECT_EQ(Value(2), "95.1000");
    EXPECT_EQ(Value(3), "4.0000");
    Feed(250.0, 95.0, 20.0);
    EXPECT_TRUE(Value(1).startsWith("250.0000  (")) << Value(1).toStdString();

    // Kept in the settings, where the dialog (and a view made later) finds it.
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
        EXPECT_TRUE(settings.value("Water/Compensate").toBool());
        EXPECT_EQ(settings.value("Water/Salinity").toDouble(), 35.0);
        EXPECT_EQ(settings.value("Water/Pressure").toDouble(), 200.0);
    }
    // A dialog made straight from the frame, not through the menu, must fill its fields from the
    // stored settings.
    CWaterDlg again(frame_.get());
    EXPECT_TRUE(again.CompensateBox()->isChecked());
    EXPECT_EQ(again.SalinityBox()->value(), 35.0);
    EXPECT_EQ(again.SensorSalinityBox()->value(), 0.0);
    EXPECT_EQ(again.PressureBox()->value(), 200.0);

    Answer(std::nullopt);
    EXPECT_EQ(Value(1), "250.0000") << "switched off: as before";
}

TEST_F(Water, AReviewOpenedOrShownWhileSetHasTheCompensatedCurve)
{
    StartViewer(0);
    QByteArray log;
    const QDateTime start(QDate(2026, 12, 1), QTime(22, 0), Qt::LocalTime);
    // Ten minutes of one-second records from a fixed local time, with the oxygen cycling through
    // 250..279.
    for (int i = 0; i < 600; ++i)
        log += kel::formatLogRecord(start.addSecs(i), measurementLine(250 + i % 30, 95, 12));
    QFile file(dir_.filePath("ship.kel"));
    // Comparing the bytes written with the log's size catches a short write as well as a failed
    // open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
    file.close();
    auto rows = [&] {
        // The expectation only reports a time-out; the row count is still returned, so a slow read
        // shows as a wrong count too.
        EXPECT_TRUE(pumpUntil([&] { return frame_->Review()->ReadingDone(); }, 5000));
        return frame_->Review()->Table()->rowCount();
    };

    Answer(kel::science::WaterConditions{35, 0, 200});
    ASSERT_TRUE(frame_->OpenReview({file.fileName()}));
    // The fourth row, index 3, is the compensated curve; without the water only three rows remain.
    EXPECT_EQ(rows(), 4) << "opened with the water set";
    EXPECT_EQ(frame_->Review()->Table()->item(3, 0)->text(), QString::fromUtf8("Compensated Oxygen (µmol/kg)"));
    Answer(std::nullopt);
    EXPECT_EQ(rows(), 3) << "unset while shown";
    // A different pressure (0) while the review is shown brings the row back.
    Answer(kel::science::WaterConditions{35, 0, 0});
    EXPECT_EQ(rows(), 4) << "set while shown";
}

}  // namespace
