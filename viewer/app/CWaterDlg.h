#pragma once
// "Water": the salinity and pressure the readings table compensates the
// sensor's oxygen for, and whether it does. OK keeps them in the settings.

#include "science/OxygenCompensation.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QDoubleSpinBox;

class CWaterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaterDlg(QWidget* parent = nullptr);
    ~CWaterDlg() override;

    // What the fields say; nothing while compensation is off.
    std::optional<kel::science::WaterConditions> Water() const;

    QCheckBox* CompensateBox() const { return compensate_; }
    QDoubleSpinBox* SalinityBox() const { return salinity_; }
    QDoubleSpinBox* SensorSalinityBox() const { return sensorSalinity_; }
    QDoubleSpinBox* PressureBox() const { return pressure_; }

public slots:
    void accept() override;

private:
    QCheckBox* compensate_;
    QDoubleSpinBox* salinity_;
    QDoubleSpinBox* sensorSalinity_;
    QDoubleSpinBox* pressure_;
};
