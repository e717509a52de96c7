/*
 * The Finished page sends nothing; it reports whether the wizard's lines were taken, going by the
 * wizard's ReplyWatch. On show it clears the calibrated flag. If answers are still pending, it
 * waits for the watch's settled signal before judging; otherwise it judges at once. judge() picks
 * one of three texts and sets calibrated_, which isComplete() reports to the wizard.
 */
#include "control/calibration/dialogs/CPage8.h"

#include "control/calibration/dialogs/CWizard.h"
#include "control/link/ReplyWatch.h"

#include <QLabel>
#include <QVBoxLayout>

CPage8::CPage8(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration -  Finished"), QStringLiteral("Sensor Calibration Finished"),
                  parent),
      outcome_(pageText(calibratedText(), this)),
      check_(pageText(QStringLiteral("See the Optode Oxygen Manual for how to do a simple check to verify "
                                     "that the sensor is working as expected. "),
                      this))
{
    outcome_->setObjectName(QStringLiteral("outcome"));
    body()->addWidget(outcome_);
    body()->addWidget(check_);
    body()->addStretch();
    body()->addWidget(new QLabel(QStringLiteral("Press Finish to Exit"), this), 0, Qt::AlignRight);
}

CPage8::~CPage8() = default;

QString CPage8::calibratedText()
{
    return QStringLiteral("The sensor is now calibrated.");
}

QString CPage8::outcomeText() const
{
    return outcome_->text();
}

bool CPage8::isComplete() const
{
    return calibrated_;
}

void CPage8::onShow()
{
    // This is cleared first, so a previous visit's success cannot leave Finish available before
    // this visit is judged.
    calibrated_ = false;
    emit completeChanged();
    // This drops a wait left from an earlier visit, so a stale settled signal cannot judge this
    // one.
    disconnect(waiting_);
    ReplyWatch* watch = wizard() ? wizard()->replyWatch() : nullptr;
    if (watch && watch->pending() > 0) {
        // The last lines may still be on their way: wait for their answers.
        outcome_->setText(QStringLiteral("Waiting for the sensor to confirm the last steps..."));
        check_->hide();
        waiting_ = connect(watch, &ReplyWatch::settled, this, [this] {
            // The wait is one-shot; a later settled signal must not judge again.
            disconnect(waiting_);
            judge();
        });
        return;
    }
    judge();
}

void CPage8::judge()
{
    ReplyWatch* watch = wizard() ? wizard()->replyWatch() : nullptr;
    const ReplyWatch::Result* failed = watch ? watch->firstFailure() : nullptr;
    if (!watch) {
        outcome_->setText(QStringLiteral("The sensor is not calibrated: no port is open, so nothing was sent to "
                                         "it.\n\nPress Cancel to leave the wizard."));
    } else if (failed) {
        outcome_->setText(QStringLiteral("The sensor is not calibrated: the step \"%1\" failed. %2\n\n"
                                         "Press Back to repeat the steps from there, or Cancel to leave the "
                                         "wizard.")
                              .arg(failed->step, ReplyWatch::describe(*failed)));
    } else {
        outcome_->setText(calibratedText());
        calibrated_ = true;
    }
    // The manual-check hint appears only on success; it was hidden while waiting.
    check_->setVisible(calibrated_);
    emit completeChanged();
}
