/*
 * The Salinity page has one field, prefilled with the last accepted salinity. Showing the page
 * focuses and selects that field. Next checks the value against 0 to kHighestSalinity and writes
 * it to the sensor as one protected Salinity line; a rejected value shows a message and keeps the
 * page.
 */
#include "control/calibration/dialogs/CPage7.h"

#include "control/calibration/CommandLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CPage7::CPage7(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration - Salinity Setting"), QStringLiteral("Salinity"), parent),
      field_(new QLineEdit(this))
{
    field_->setObjectName(QStringLiteral("salinity"));
    // The field starts from salinity_, 0 by default. 'g' with 6 significant digits shows 35 as
    // "35", not "35.000000".
    field_->setText(QString::number(double(salinity_), 'g', 6));

    // The \xb1 escape is a byte read as a Latin-1 character, which is why this text goes through
    // fromLatin1 rather than QStringLiteral.
    body()->addWidget(pageText(QString::fromLatin1("If the sensor is to be used in a natural environment in which the "
                                                   "salinity is different from zero but relatively constant (the "
                                                   "variations are less than \xb1" "1 ppt) the right salinity value "
                                                   "should be entered into the sensor."),
                               this));
    body()->addWidget(pageText(QStringLiteral("If the sensor is to be used in an environment with varying salinity "
                                              "the salinity setting should be 0."),
                               this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Salinity (ppt)"), this));
    row->addWidget(field_);
    row->addStretch();
    body()->addLayout(row);
    body()->addStretch();
    body()->addWidget(new QLabel(QStringLiteral("Press Next to Proceed"), this), 0, Qt::AlignRight);
}

CPage7::~CPage7() = default;

void CPage7::onShow()
{
    // The page's one field has the keyboard, ready to be typed over.
    field_->setFocus();
    field_->selectAll();
}

bool CPage7::onNext()
{
    // Sea water holds about 35 ppt; 45 covers the saltiest lagoons the
    // sensor's salinity compensation is meant for.
    if (!readNumber(field_->text(), &salinity_, 0, kHighestSalinity,
                    QStringLiteral("The salinity must be between 0 and %1 ppt.").arg(kHighestSalinity)))
        return false;
    // The list holds one line, so the pause argument adds no wait: send() pauses only between two
    // lines.
    send(kel::lines::protectedWrite({kel::lines::setFixed("Salinity", salinity_)}), kel::lines::kLinePauseMs);
    return true;
}
