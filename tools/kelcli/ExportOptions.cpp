#include "tools/kelcli/ExportOptions.h"

#include "cli/Arguments.h"

#include <charconv>
#include <cmath>

namespace kelcli {
namespace {

// The range the formulas were made for: Garcia & Gordon's fit to salinity 42,
// the equation of state to 10000 dbar.
constexpr double kMaxSalinity = 42;
constexpr double kMaxPressure = 10000;

// A number with a decimal point whatever the locale, within [0, max].
bool readNumber(const QByteArray& text, double max, double& out)
{
    const char* end = text.constData() + text.size();
    const auto [stop, ec] = std::from_chars(text.constData(), end, out);
    return ec == std::errc() && stop == end && std::isfinite(out) && out >= 0 && out <= max;
}

}  // namespace

QString readExportOptions(const ExportWords& w, Options& o)
{
    if (w.format) {
        if (*w.format == "netcdf")
            o.exportFormat = ExportFormat::Netcdf;
        else if (*w.format != "csv")
            return QStringLiteral("export --format needs csv or netcdf");
        if (o.exportFormat == ExportFormat::Netcdf && o.exportOut.isEmpty())
            return QStringLiteral("export --format netcdf needs -o FILE");
    }
    if (!w.salinity && !w.sensorSalinity && !w.pressure)
        return {};
    kel::science::WaterConditions water;
    const struct {
        const std::optional<QByteArray>& text;
        double& out;
        double max;
        const char* name;
        const char* unit;
    } kValues[] = {
        {w.salinity, water.salinity, kMaxSalinity, "salinity", "a practical salinity"},
        {w.sensorSalinity, water.sensorSalinity, kMaxSalinity, "sensor-salinity", "a practical salinity"},
        {w.pressure, water.pressureDbar, kMaxPressure, "pressure", "a sea pressure in dbar"},
    };
    for (const auto& v : kValues) {
        if (v.text && !readNumber(*v.text, v.max, v.out))
            return QStringLiteral("--%1 needs %2 from 0 to %3").arg(QLatin1String(v.name), QLatin1String(v.unit)).arg(v.max);
    }
    // Without --salinity the water is taken to be what the sensor was set
    // for: --pressure alone compensates for pressure only.
    if (!w.salinity)
        water.salinity = water.sensorSalinity;
    o.water = water;
    return {};
}

QString readExportWords(const CommandWords& w, Options& o)
{
    const QString error = readExportOptions(
        {w.given(QStringLiteral("format")), w.given(QStringLiteral("salinity")),
         w.given(QStringLiteral("sensor-salinity")), w.given(QStringLiteral("pressure"))},
        o);
    if (!error.isEmpty())
        return error;
    if (w.positional.isEmpty())
        return QStringLiteral("export needs a LOG file");
    if (w.positional.size() > 1)
        return w.unexpected(1);
    o.exportLog = cli::toBytes(w.positional.first());
    return {};
}

}  // namespace kelcli
