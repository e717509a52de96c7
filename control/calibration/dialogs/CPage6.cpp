/*
 * The Calibrate page. Showing it sets the sensor's interval to 0 and then saves. Next sends the
 * protect line and then the Calibrate run line, with a blocking pause after each line.
 */
#include "control/calibration/dialogs/CPage6.h"

#include "control/calibration/CommandLines.h"

#include <QLabel>
#include <QVBoxLayout>

CPage6::CPage6(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration - Calibrate"), QStringLiteral("Calibrate"), parent)
{
    body()->addWidget(pageText(QStringLiteral("The Sensor is now Ready to be calibrated."), this));
    body()->addStretch();
    body()->addWidget(new QLabel(QStringLiteral("Press Next to automatically calibrate the sensor"), this), 0,
                      Qt::AlignRight);
}

CPage6::~CPage6() = default;

void CPage6::onShow()
{
    send(kel::lines::setInterval(0));
    pause(kel::lines::kLinePauseMs);
    send(kel::lines::kSave);
    pause(kel::lines::kLinePauseMs);
}

bool CPage6::onNext()
{
    send(kel::lines::kProtectOn);
    pause(kel::lines::kLinePauseMs);
    send(kel::lines::run("Calibrate"));
    pause(kel::lines::kLinePauseMs);
    // Next always succeeds here; the Finished page judges whether the sensor took these lines.
    return true;
}
