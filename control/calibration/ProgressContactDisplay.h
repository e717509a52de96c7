#pragma once
// The contact procedure's progress display on screen: each run shows a
// CProgressDlg modally and destroys it afterwards.
//
// requestClose() comes from the contact worker. It may race with the dialog's
// end, so the dialog pointer is only used under the mutex, and the dialog is
// destroyed only after it has been taken out from under it.

#include "control/link/ContactProgress.h"

#include <QPointer>
#include <QString>

#include <mutex>

class CProgressDlg;
class QWidget;

class ProgressContactDisplay : public IContactProgress {
public:
    explicit ProgressContactDisplay(QWidget* parent = nullptr);
    ~ProgressContactDisplay() override;

    void run(const QString& message, int seconds, int tickMs) override;
    void requestClose() override;
    void notify(const QString& message) override;

private:
    QPointer<QWidget> parent_;
    std::mutex mutex_;
    CProgressDlg* dialog_ = nullptr;
};
