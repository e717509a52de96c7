#pragma once
// Calibrate: stops the sampling on show; on Next the sensor computes its
// calibration from the data collected at the two points.

#include "control/calibration/dialogs/CWizardPage.h"

class CPage6 : public CWizardPage {
    Q_OBJECT
public:
    explicit CPage6(QWidget* parent = nullptr);
    ~CPage6() override;

    void onShow() override;
    bool onNext() override;
};
