#pragma once
// Salinity: the salinity the sensor compensates for from now on.

#include "control/calibration/dialogs/CWizardPage.h"

class QLineEdit;

class CPage7 : public CWizardPage {
    Q_OBJECT
public:
    // The salinities the page takes, in ppt.
    static constexpr int kHighestSalinity = 45;

    explicit CPage7(QWidget* parent = nullptr);
    ~CPage7() override;

    void onShow() override;
    bool onNext() override;

private:
    float salinity_ = 0.0f;
    QLineEdit* field_;
};
