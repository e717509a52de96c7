/*
 * Reads and writes the water conditions in the viewer settings' Water group, and formats the
 * compensated oxygen text. saveWater always writes Compensate, and loadWater returns nothing while
 * it is false. So clearing compensation leaves the last Salinity, SensorSalinity and Pressure
 * stored but unread, and they come back if compensation is switched on again.
 */
#include "viewer/app/WaterSettings.h"

#include "viewer/app/FixedText.h"
#include "viewer/app/ViewerSettings.h"

#include <cmath>

namespace viewer {

std::optional<kel::science::WaterConditions> loadWater()
{
    QSettings settings = viewerSettings();
    settings.beginGroup(QStringLiteral("Water"));
    // A missing key counts as false, so fresh settings give no compensation.
    if (!settings.value(QStringLiteral("Compensate"), false).toBool())
        return std::nullopt;
    kel::science::WaterConditions water;
    // Stored as numbers by QSettings, which writes them with a decimal point.
    water.salinity = settings.value(QStringLiteral("Salinity"), 0.0).toDouble();
    water.sensorSalinity = settings.value(QStringLiteral("SensorSalinity"), 0.0).toDouble();
    water.pressureDbar = settings.value(QStringLiteral("Pressure"), 0.0).toDouble();
    return water;
}

void saveWater(const std::optional<kel::science::WaterConditions>& water)
{
    QSettings settings = viewerSettings();
    settings.beginGroup(QStringLiteral("Water"));
    settings.setValue(QStringLiteral("Compensate"), water.has_value());
    if (water) {
        settings.setValue(QStringLiteral("Salinity"), water->salinity);
        settings.setValue(QStringLiteral("SensorSalinity"), water->sensorSalinity);
        settings.setValue(QStringLiteral("Pressure"), water->pressureDbar);
    }
}

QString compensatedText(double micromolar, double temperatureC, const kel::science::WaterConditions& water)
{
    const double perKg = kel::science::compensate(micromolar, temperatureC, water).perKilogram;
    // NaN or infinity from the compensation gives empty text rather than a number.
    if (!std::isfinite(perKg))
        return {};
    return QStringLiteral("  (") + fixedText(perKg, 1) + QStringLiteral(" \u00b5mol/kg)");
}

}  // namespace viewer
