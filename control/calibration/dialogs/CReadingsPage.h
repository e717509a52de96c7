#pragma once
// A calibration readings page: holds the sensor in one calibration solution,
// shows its live readings, says when the temperature has settled, and on Next
// has the sensor collect its calibration data there while a progress dialog
// runs (received lines keep reaching the page meanwhile).
//
// Next is allowed throughout: the stabilisation check only informs the user.

#include "control/calibration/dialogs/CWizardPage.h"
#include "control/calibration/dialogs/StabilisationCheck.h"
#include "control/link/Reading.h"

#include <QByteArray>

class QLabel;
class QLineEdit;
class QVBoxLayout;

class CReadingsPage : public CWizardPage {
    Q_OBJECT
public:
    static const QString& waitingText();
    static const QString& stableText();

    void onShow() override;
    bool onNext() override;
    // A received line while the page is active; only measurement lines count.
    void OnLineReceived(int index, const QByteArray& text);

    Reading shownReading() const { return shown_; }
    QString status() const;

protected:
    // `collectCommand` is the Do_ line that has the sensor collect its data here.
    CReadingsPage(const QString& caption, const QString& title, const QString& place, const QString& settle,
                  QByteArray collectCommand, QWidget* parent);
    ~CReadingsPage() override;

    // Called for each measurement line after the latest reading was parsed,
    // before the check; the Second Point page reminds the user here.
    virtual void afterParse() {}
    // Asked on Next before anything is sent; false keeps the page.
    virtual bool readyToCollect() { return true; }
    // Whether a measurement line has come since the wizard was created.
    bool haveReading() const { return haveReading_; }
    qint64 now() const;
    void restartWindow() { check_.restart(now()); }
    Reading latest() const { return latest_; }
    // Where a page adds controls below the shared ones.
    QVBoxLayout* bottom() const { return bottom_; }

private:
    void showFields();

    QByteArray collectCommand_;
    Reading shown_;
    Reading latest_;
    StabilisationCheck check_;
    bool stable_ = false;
    bool haveReading_ = false;
    QLineEdit* fields_[3];
    QLabel* status_;
    QVBoxLayout* bottom_;
};
