#include "control/calibration/dialogs/CPage8.h"

#include <QLabel>
#include <QVBoxLayout>

CPage8::CPage8(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration -  Finished"), QStringLiteral("Sensor Calibration Finished"),
                  parent)
{
    body()->addWidget(pageText(QStringLiteral("The sensor is now calibrated."), this));
    body()->addWidget(pageText(QStringLiteral("See the Optode Oxygen Manual for how to do a simple check to verify "
                                              "that the sensor is working as expected. "),
                               this));
    body()->addStretch();
    body()->addWidget(new QLabel(QStringLiteral("Press Finish to Exit"), this), 0, Qt::AlignRight);
}

CPage8::~CPage8() = default;
