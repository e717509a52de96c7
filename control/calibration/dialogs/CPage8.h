#pragma once
// Finished: the last page; it sends nothing. It says the sensor is calibrated
// only when the sensor took every line the pages sent. Otherwise it names the
// step that failed, and only Back and Cancel are offered.

#include "control/calibration/dialogs/CWizardPage.h"

#include <QMetaObject>

class QLabel;

class CPage8 : public CWizardPage {
    Q_OBJECT
public:
    explicit CPage8(QWidget* parent = nullptr);
    ~CPage8() override;

    void onShow() override;
    bool isComplete() const override;

    static QString calibratedText();
    // What the page says now (the calibrated text, a wait, or what failed).
    QString outcomeText() const;

private:
    void judge();

    QLabel* outcome_;
    QLabel* check_;
    bool calibrated_ = false;
    QMetaObject::Connection waiting_;
};
