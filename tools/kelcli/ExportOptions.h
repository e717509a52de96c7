#pragma once
// export's own options, read from the words the one parser of kelcli took:
// --format csv|netcdf and the water the oxygen is compensated for.

#include "tools/kelcli/CliOptions.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelcli {

struct ExportWords {
    std::optional<QByteArray> format;          // --format
    std::optional<QByteArray> salinity;        // --salinity PSU
    std::optional<QByteArray> sensorSalinity;  // --sensor-salinity PSU
    std::optional<QByteArray> pressure;        // --pressure DBAR
};

// Fills o.exportFormat and o.water; the usage error, or empty.
QString readExportOptions(const ExportWords& words, Options& o);

}  // namespace kelcli
