/*
 * Welcome page of the calibration wizard. On show it makes contact with the sensor through the
 * wizard's link, with a progress display, and then sends an interval of 0 followed by Save. On
 * Next it writes Salinity 0 inside a protected write sequence and waits briefly before the page
 * moves on.
 */
#include "control/calibration/dialogs/CPage1.h"

#include "control/calibration/CommandLines.h"
#include "control/calibration/ProgressContactDisplay.h"
#include "control/calibration/dialogs/CWizard.h"
#include "control/link/CSensorLink.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

CPage1::CPage1(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration - Welcome"),
                  QStringLiteral("Welcome to the 2 Points Optode Oxygen Sensor Calibration Wizard"), parent)
{
    body()->addWidget(pageText(QStringLiteral("Prepare two calibration solutions of about 500 ml each:"), this));
    auto* solutions = new QGridLayout;
    solutions->setColumnMinimumWidth(0, 24);
    solutions->addWidget(new QLabel(QStringLiteral("An air saturated solution "), this), 0, 1);
    solutions->addWidget(new QLabel(QStringLiteral("A zero oxygen solution"), this), 1, 1);
    body()->addLayout(solutions);
    body()->addWidget(pageText(QStringLiteral("It is advisable to use clean glass vial, instead of plastic and to use "
                                              "a regular aquarium pumpe instead of a vacum/pressure kind of pump."),
                               this));
    body()->addWidget(pageText(QStringLiteral("Presse F1 or see  the Optode Oxygen manual for instructions regarding "
                                              "how to prepare the solutions."),
                               this));
    body()->addStretch();
    body()->addWidget(new QLabel(QStringLiteral("Press Next to Proceed"), this), 0, Qt::AlignRight);
}

CPage1::~CPage1() = default;

void CPage1::onShow()
{
    CWizard* w = wizard();
    // Contact runs only when the page has a wizard with a link; the two sends below run either
    // way.
    if (w && w->link()) {
        ProgressContactDisplay display(w);
        w->link()->runContact(display);
    }
    // Save comes after the interval line, so the sensor saves the setting that has just been sent.
    send(kel::lines::setInterval(0));
    send(kel::lines::kSave);
}

bool CPage1::onNext()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The write is sent with a pause of 0, where the other pages pass kLinePauseMs.
    send(kel::lines::protectedWrite({kel::lines::setInteger("Salinity", 0)}), 0);
    pause(200);
    // The cursor is restored before returning true, so the next page is not shown with the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    return true;
}
