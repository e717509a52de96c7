#pragma once
// `kelcli export`: a measurement log as CSV or as a NetCDF file, the oxygen
// compensated for the water when its salinity or pressure is given.

#include "tools/kelcli/CliOptions.h"

#include <functional>

namespace kelcli {

// Whether the user interrupted the run (SIGINT, SIGTERM); asked now and then.
using Interrupted = std::function<bool()>;

// The exit code (kExitOk, kExitDevice, kExitInterrupted); messages go to
// standard error. An interrupted export leaves no file (and an existing one
// as it was).
int runExport(const Options& options, const Interrupted& interrupted = {});

}  // namespace kelcli
