#pragma once
// First Point: the sensor in the air-saturated solution; on Next it collects
// its calibration data in air.

#include "control/calibration/dialogs/CReadingsPage.h"

class CPage4 : public CReadingsPage {
    Q_OBJECT
public:
    explicit CPage4(QWidget* parent = nullptr);
    ~CPage4() override;
};
