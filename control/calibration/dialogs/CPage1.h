#pragma once
// Welcome: makes contact with the sensor and stops its sampling on show; on
// Next sets the salinity to 0 so the calibration starts from fresh water.

#include "control/calibration/dialogs/CWizardPage.h"

class CPage1 : public CWizardPage {
    Q_OBJECT
public:
    explicit CPage1(QWidget* parent = nullptr);
    ~CPage1() override;

    void onShow() override;
    bool onNext() override;
};
