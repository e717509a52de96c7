#include "control/calibration/dialogs/CPage3.h"

#include "control/calibration/CommandLines.h"
#include "control/calibration/dialogs/CWizard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CPage3::CPage3(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration - Ambient Air Pressure"), QStringLiteral("Ambient Air Pressure"),
                  parent),
      field_(new QLineEdit(this))
{
    field_->setObjectName(QStringLiteral("airPressure"));
    field_->setText(QString::number(double(airPressure_), 'g', 6));

    body()->addWidget(pageText(QStringLiteral("Enter the ambient air pressure in hPa"), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Air Pressure:"), this));
    row->addWidget(field_);
    row->addStretch();
    body()->addLayout(row);
    body()->addWidget(pageText(
        QStringLiteral("Note! For maximum accuracy do not compensate the air pressure for height above sea level."),
        this));
    body()->addStretch();
    auto* jump = new QPushButton(QStringLiteral("To proceed to Zero Air calibration press this button"), this);
    jump->setObjectName(QStringLiteral("toSecondPoint"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(jump);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Press Next to Proceed"), this));
    body()->addLayout(bottom);

    connect(jump, &QPushButton::clicked, this, [this] {
        if (CWizard* w = wizard())
            w->jumpTo(CWizard::SecondPoint);
    });
}

CPage3::~CPage3() = default;

void CPage3::onShow()
{
    // The page's one field has the keyboard, ready to be typed over.
    field_->setFocus();
    field_->selectAll();
}

bool CPage3::onNext()
{
    // Air pressure at the surface stays within this range anywhere people
    // calibrate a sensor (the lowest sea-level pressure measured is about
    // 870 hPa; 500 hPa is the pressure near 5500 m). Anything outside is a
    // typing error that would spoil the calibration.
    if (!readNumber(field_->text(), &airPressure_, kLowestPressure, kHighestPressure,
                    QStringLiteral("The air pressure must be between %1 and %2 hPa.")
                        .arg(kLowestPressure)
                        .arg(kHighestPressure)))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    send(kel::lines::protectedWrite({kel::lines::setFixed("CalAirPressure", airPressure_), kel::lines::setInterval(10)}),
         kel::lines::kLinePauseMs);
    QApplication::restoreOverrideCursor();
    return true;
}
