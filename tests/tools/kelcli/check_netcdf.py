"""Reads a NetCDF file of `kelcli export --format netcdf` as an oceanographer's
tool would, with Debian's python3-netcdf4, and checks it against the CSV of
the same log and options: python3 check_netcdf.py FILE.nc FILE.csv VERSION.
Every attribute the file promises (CF-1.8 timeSeries, ACDD-1.3), every unit
through UDUNITS' own udunits2 program, every value equal to the CSV's.
Prints the number of readings; any fault ends with a message and exit 1."""
import csv
import datetime
import math
import subprocess
import sys

import netCDF4
import numpy


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def expect(what, got, want):
    if got != want:
        fail("%s: %r, expected %r" % (what, got, want))


def valid_udunits(unit):
    run = subprocess.run(["udunits2", "-H", unit, "-W", ""], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    return run.returncode == 0


def main():
    nc_path, csv_path, version = sys.argv[1:4]
    rows = list(csv.DictReader(open(csv_path, newline="")))
    compensated = "oxygen_corrected_umol_kg" in (rows[0] if rows else {})
    ds = netCDF4.Dataset(nc_path)
    expect("data model", ds.data_model, "NETCDF4")
    expect("Conventions", ds.Conventions, "CF-1.8, ACDD-1.3")
    expect("featureType", ds.featureType, "timeSeries")
    for name in ("title", "summary", "keywords", "date_created", "history", "source", "standard_name_vocabulary"):
        if not getattr(ds, name, ""):
            fail("global attribute %s missing" % name)
    if not ds.history.split(" ", 1)[1].startswith("kelcli %s export " % version):
        fail("history %r does not name the program and its version" % ds.history)

    variables = {
        "time": ("time", "seconds since 1970-01-01T00:00:00Z", numpy.float64),
        "oxygen": ("mole_concentration_of_dissolved_molecular_oxygen_in_sea_water", "umol L-1", numpy.float32),
        "saturation": ("fractional_saturation_of_oxygen_in_sea_water", "percent", numpy.float32),
        "temperature": ("temperature_of_sensor_for_oxygen_in_sea_water", "degree_Celsius", numpy.float32),
    }
    if compensated:
        variables["oxygen_umol_kg"] = ("moles_of_oxygen_per_unit_mass_in_sea_water", "umol kg-1", numpy.float32)
    expect("variables", sorted(ds.variables), sorted(list(variables) + ["timeseries_id"]))
    for name, (standard_name, units, dtype) in variables.items():
        v = ds.variables[name]
        expect(name + " standard_name", v.standard_name, standard_name)
        expect(name + " units", v.units, units)
        expect(name + " type", v.dtype, dtype)
        expect(name + " dimensions", v.dimensions, ("time",))
        if not valid_udunits(units):
            fail("%s: UDUNITS does not know %r" % (name, units))
        if name != "time" and "_FillValue" not in v.ncattrs():
            fail(name + " has no _FillValue")
    expect("calendar", ds["time"].calendar, "standard")
    if valid_udunits("umol per bogus"):
        fail("udunits2 accepts anything: the unit check proves nothing")
    if compensated:
        comment = ds["oxygen_umol_kg"].comment
        for part in ("salinity S = ", "sensor salinity S0 = ", "pressure p = ", "Garcia and Gordon", "EOS-80"):
            if part not in comment:
                fail("oxygen_umol_kg comment lacks %r: %r" % (part, comment))
    ident = ds["timeseries_id"]
    expect("timeseries_id cf_role", ident.cf_role, "timeseries_id")
    if rows:
        expect("timeseries_id", ident[...], rows[0]["model"] + "-" + rows[0]["serial"])

    times = ds["time"][:]
    expect("readings", len(times), len(rows))
    def utc(text):
        return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    for i, row in enumerate(rows):
        expect("time %d" % i, datetime.datetime.fromtimestamp(float(times[i]), datetime.timezone.utc), utc(row["time"]))
        columns = [("oxygen", "oxygen_uM"), ("saturation", "saturation_percent"), ("temperature", "temperature_C")]
        if compensated:
            columns.append(("oxygen_umol_kg", "oxygen_corrected_umol_kg"))
        for var, column in columns:
            value = ds[var][i]
            if row[column] == "":
                if not numpy.ma.is_masked(value):
                    fail("%s %d: %r where the CSV is empty" % (var, i, value))
            elif numpy.ma.is_masked(value) or numpy.float32(row[column]) != value:
                fail("%s %d: %r, the CSV has %s" % (var, i, value, row[column]))
    if rows:
        start = min(utc(r["time"]) for r in rows)
        end = max(utc(r["time"]) for r in rows)
        expect("time_coverage_start", utc(ds.time_coverage_start), start)
        expect("time_coverage_end", utc(ds.time_coverage_end), end)
    print(len(rows))


if __name__ == "__main__":
    main()
