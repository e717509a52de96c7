#pragma once
// export's own words, read from what the one parser of kelcli took: the LOG,
// --format csv|netcdf and the water the oxygen is compensated for.

#include "tools/kelcli/CommandTable.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelcli {

// export's line in kelcli's help and its own help text.
inline constexpr const char* kExportUsage =
    "kelcli export LOG.kel [--salinity PSU] [--sensor-salinity PSU] [--pressure DBAR]\n"
    "       [--format csv|netcdf] [-o FILE]";
inline constexpr const char* kExportHelp =
    "Converts a measurement log into CSV (see monitor --csv), on standard output\n"
    "or into FILE. The log's local times become UTC with this machine's zone.\n"
    "  --salinity PSU         the water's practical salinity (0 to 42; default:\n"
    "                         the sensor's salinity)\n"
    "  --sensor-salinity PSU  the salinity set in the sensor when it measured\n"
    "                         (default 0)\n"
    "  --pressure DBAR        sea pressure at the sensor (0 to 10000; default 0)\n"
    "  With any of the three, the oxygen is compensated for the water (Garcia &\n"
    "  Gordon 1992, Weiss & Price 1980, the foil's pressure response) and the CSV\n"
    "  gains oxygen_corrected_uM,oxygen_corrected_umol_kg,oxygen_corrected_mg_L\n"
    "  (per kilogram with the density of sea water from EOS-80).\n"
    "  --format netcdf        a NetCDF-4 file (CF-1.8 timeSeries, ACDD-1.3) into\n"
    "                         FILE, which -o must name\n";

struct ExportWords {
    std::optional<QByteArray> format;          // --format
    std::optional<QByteArray> salinity;        // --salinity PSU
    std::optional<QByteArray> sensorSalinity;  // --sensor-salinity PSU
    std::optional<QByteArray> pressure;        // --pressure DBAR
};

// Fills o.exportFormat and o.water; the usage error, or empty.
QString readExportOptions(const ExportWords& words, Options& o);
// export's row in the command table: its options, then LOG.
QString readExportWords(const CommandWords& words, Options& o);

}  // namespace kelcli
