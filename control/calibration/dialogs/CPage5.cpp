/*
 * Zero-oxygen second point, a readings page collecting with "CalZero". It adds a button that skips
 * to the Calibrate page. While the saturation stays above the reminder level, it shows a reminder
 * box at most every fifth parsed line. Before collecting, it asks for confirmation while the
 * latest reading is still that high. counter_ and reminding_ carry state across afterParse calls.
 */
#include "control/calibration/dialogs/CPage5.h"

#include "control/calibration/dialogs/CWizard.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CPage5::CPage5(QWidget* parent)
    : CReadingsPage(QStringLiteral("2 Points Calibration - Second Point"), QStringLiteral("Zero Oxygen Solution"),
                    QStringLiteral("Take the sensor out of the air-saturated solution, wipe it of and place it in the "
                                   "zero oxygen solution. Make sure that the sensing foil is free for air bubbles."),
                    QStringLiteral("Let the sensor temperature and oxygen readings stabilize so that it seems like "
                                   "the water temperature and oxygen concentrations are practically not changing"),
                    "CalZero", parent)
{
    auto* skip = new QPushButton(QStringLiteral("To skip Zero Air calibration press this button"), this);
    skip->setObjectName(QStringLiteral("toCalibrate"));
    bottom()->addWidget(skip, 0, Qt::AlignLeft);
    connect(skip, &QPushButton::clicked, this, [this] {
        if (CWizard* w = wizard())
            w->jumpTo(CWizard::Calibrate);
    });
}

CPage5::~CPage5() = default;

void CPage5::afterParse()
{
    // Every parsed line counts, whatever its saturation.
    ++counter_;
    // Example: on the fifth line a reading of 97.0 % opens the box. At 90 % no box opens and the
    // count keeps growing, so the next high reading opens one at once. reminding_ keeps lines
    // parsed while the box is open from opening a second box.
    if (counter_ < kReminderLines || !(latest().saturation > kReminderSaturation) || reminding_)
        return;
    // Reset before the box runs its own loop: the lines that arrive while it
    // is open count towards the next reminder instead of opening more boxes.
    counter_ = 0;
    reminding_ = true;
    QMessageBox box(QMessageBox::Information, caption(),
                    QStringLiteral("Remember to put the sensor into the Zero-Air solution"), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("zeroAirReminder"));
    box.exec();
    reminding_ = false;
    restartWindow();
}

bool CPage5::readyToCollect()
{
    // With no reading yet, or one at or below 95 %, collection goes ahead without asking.
    if (!haveReading() || !(latest().saturation > kReminderSaturation))
        return true;
    QMessageBox box(QMessageBox::Question, caption(),
                    QStringLiteral("The sensor still reads %1 % saturation, above %2 %: it does not seem to be "
                                   "in the zero oxygen solution yet.\n\nCollect the zero point calibration data "
                                   "now anyway?")
                        .arg(double(latest().saturation), 0, 'f', 1)
                        .arg(double(kReminderSaturation), 0, 'f', 0),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("zeroAirCheck"));
    // No is the default, so pressing Enter does not take a zero point in air.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
