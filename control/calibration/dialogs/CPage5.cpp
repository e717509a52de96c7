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
    ++counter_;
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
