/*
 * A dialog for editing the water conditions that compensate the sensor's oxygen: a check box turns
 * compensation on, and three spin boxes hold the water's salinity, the salinity set in the sensor
 * and the pressure. The constructor fills the fields from viewer::loadWater(). The spin boxes are
 * enabled only while the check box is ticked. Water() reads the fields back. accept() passes that
 * value to viewer::saveWater before closing, so Cancel stores nothing. Callers read Water() once
 * exec() has returned Accepted.
 */
#include "viewer/app/CWaterDlg.h"

#include "viewer/app/WaterSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

namespace {

// Every box starts its range at zero; only the upper bound, the precision and the unit text
// differ. Each box is parented to the dialog, so Qt deletes it along with the dialog.
QDoubleSpinBox* numberBox(double maximum, int decimals, const QString& suffix, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, maximum);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

CWaterDlg::CWaterDlg(QWidget* parent)
    : QDialog(parent), compensate_(new QCheckBox(QStringLiteral("Compensate the oxygen for the water"), this)),
      // The formulas' range: Garcia & Gordon's fit to salinity 42, the
      // equation of state to 10000 dbar.
      salinity_(numberBox(42, 2, {}, this)), sensorSalinity_(numberBox(42, 2, {}, this)),
      pressure_(numberBox(10000, 1, QStringLiteral(" dbar"), this))
{
    setWindowTitle(QStringLiteral("Water"));
    compensate_->setObjectName(QStringLiteral("compensate"));
    salinity_->setObjectName(QStringLiteral("salinity"));
    sensorSalinity_->setObjectName(QStringLiteral("sensorSalinity"));
    pressure_->setObjectName(QStringLiteral("pressure"));

    // With no stored conditions, compensation starts unticked and the fields show salinity 35,
    // sensor salinity 0 and 0 dbar, so ticking the box offers those values.
    const std::optional<kel::science::WaterConditions> water = viewer::loadWater();
    compensate_->setChecked(water.has_value());
    salinity_->setValue(water ? water->salinity : 35.0);
    sensorSalinity_->setValue(water ? water->sensorSalinity : 0.0);
    pressure_->setValue(water ? water->pressureDbar : 0.0);
    // The enabled state is set once here because toggled fires only on later changes; after that,
    // the connection keeps the three boxes in step with the check box.
    for (QWidget* w : {static_cast<QWidget*>(salinity_), static_cast<QWidget*>(sensorSalinity_),
                       static_cast<QWidget*>(pressure_)}) {
        w->setEnabled(compensate_->isChecked());
        connect(compensate_, &QCheckBox::toggled, w, &QWidget::setEnabled);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWaterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWaterDlg::reject);

    auto* form = new QFormLayout(this);
    auto* about = new QLabel(QStringLiteral("The readings table shows the oxygen per kilogram of sea water beside "
                                            "the sensor's value, compensated for the water's salinity and the "
                                            "pressure at the sensor."),
                             this);
    about->setWordWrap(true);
    form->addRow(about);
    form->addRow(compensate_);
    form->addRow(QStringLiteral("Salinity of the water"), salinity_);
    form->addRow(QStringLiteral("Salinity set in the sensor"), sensorSalinity_);
    form->addRow(QStringLiteral("Pressure"), pressure_);
    form->addRow(buttons);
}

CWaterDlg::~CWaterDlg() = default;

std::optional<kel::science::WaterConditions> CWaterDlg::Water() const
{
    if (!compensate_->isChecked())
        return std::nullopt;
    // Aggregate initialisation is positional: the three values fill WaterConditions' members in
    // declaration order.
    return kel::science::WaterConditions{salinity_->value(), sensorSalinity_->value(), pressure_->value()};
}

void CWaterDlg::accept()
{
    // The settings are written before the dialog closes, so they already hold the new conditions
    // when exec() returns Accepted. When compensation is off, nullopt is what gets passed.
    viewer::saveWater(Water());
    QDialog::accept();
}
