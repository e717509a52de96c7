#pragma once
// `kelcli export`: a measurement log as CSV or as a NetCDF file, the oxygen
// compensated for the water when its salinity or pressure is given.

#include "tools/kelcli/CliOptions.h"

namespace kelcli {

// The exit code (kExitOk, kExitDevice); messages go to standard error.
int runExport(const Options& options);

}  // namespace kelcli
