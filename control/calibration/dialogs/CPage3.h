#pragma once
// Ambient air pressure: the pressure the air-saturated point is taken at,
// and the 10 s interval the readings pages watch; its button skips to the
// Second Point page without sending either.

#include "control/calibration/dialogs/CWizardPage.h"

class QLineEdit;

class CPage3 : public CWizardPage {
    Q_OBJECT
public:
    // The air pressures the page takes, in hPa.
    static constexpr int kLowestPressure = 500;
    static constexpr int kHighestPressure = 1100;

    explicit CPage3(QWidget* parent = nullptr);
    ~CPage3() override;

    void onShow() override;
    bool onNext() override;

private:
    float airPressure_ = 1013.0f;
    QLineEdit* field_;
};
