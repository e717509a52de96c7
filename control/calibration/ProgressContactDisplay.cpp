/*
 * Implements the contact progress display with a fresh modal CProgressDlg for each run and a
 * warning box for notices.
 */
#include "control/calibration/ProgressContactDisplay.h"

#include "control/calibration/CProgressDlg.h"

#include <QMessageBox>

ProgressContactDisplay::ProgressContactDisplay(QWidget* parent) : parent_(parent) {}

ProgressContactDisplay::~ProgressContactDisplay() = default;

void ProgressContactDisplay::run(const QString& message, int seconds, int tickMs)
{
    auto* dialog = new CProgressDlg(parent_);
    dialog->setMessage(message);
    dialog->setDuration(seconds);
    dialog->setTickInterval(tickMs);
    {
        std::lock_guard lock(mutex_);
        // Published only for the span of exec, so requestClose on the worker thread reaches a live
        // dialog or nothing.
        dialog_ = dialog;
    }
    dialog->exec();
    {
        std::lock_guard lock(mutex_);
        dialog_ = nullptr;
    }
    delete dialog;  // also drops a close request still queued for it
}

void ProgressContactDisplay::requestClose()
{
    std::lock_guard lock(mutex_);
    // A request arriving before run publishes the dialog, or after it is taken back, does nothing.
    if (dialog_)
        dialog_->postClose();
}

void ProgressContactDisplay::notify(const QString& message)
{
    QString shown = message;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, QString(), shown, QMessageBox::Ok, parent_);
    box.exec();
}
