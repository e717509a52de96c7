#pragma once
// Second Point: the sensor in the zero-oxygen solution; on Next it collects
// its calibration data there. While the saturation stays high it reminds the
// user, every fifth measurement line at most, to change solutions.

#include "control/calibration/dialogs/CReadingsPage.h"

class CPage5 : public CReadingsPage {
    Q_OBJECT
public:
    static constexpr int kReminderLines = 5;
    static constexpr float kReminderSaturation = 95.0f;

    explicit CPage5(QWidget* parent = nullptr);
    ~CPage5() override;

    // Measurement lines since the last reminder; lives as long as the wizard.
    int reminderCounter() const { return counter_; }

protected:
    void afterParse() override;
    // With the readings still above the reminder level the sensor is most
    // likely still in air-saturated water: ask before the zero point is taken.
    bool readyToCollect() override;

private:
    int counter_ = 0;
    bool reminding_ = false;
};
