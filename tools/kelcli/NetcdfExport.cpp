/*
 * Writes a measurement log as a NetCDF-4 time series, going to a hidden temporary file beside the
 * target that replaces the target only after a complete write. The call order is open, then add
 * for each record, then commit. open defines the dimension, variables and attributes. add buffers
 * readings and writes each full block. commit writes the remaining block, the sensor id and the
 * time coverage, then renames the file into place. check keeps the first error for errorString,
 * and discard closes and deletes the temporary on failure or destruction.
 */
#include "tools/kelcli/NetcdfExport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <netcdf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace kelcli {
namespace {

// Both valueOrFill and the _FillValue attribute of every measured variable use this value, so
// readers mask these readings.
constexpr float kFill = NC_FILL_FLOAT;

// Removes the four characters before the last one, so a text ending ":05.123Z" becomes ":05Z".
std::string isoText(qint64 utcMs)
{
    std::string text;
    kel::csv::appendIsoUtc(text, utcMs);
    text.erase(text.size() - 5, 4);  // whole seconds: "...:05Z"
    return text;
}

// std::to_chars without a precision gives the shortest text that reads back as the same double, so
// 35 becomes "35" and 0.1 becomes "0.1", not "0.100000".
std::string number(double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// NaN and infinities become the fill value; every finite reading is narrowed to float.
float valueOrFill(double v) { return std::isfinite(v) ? float(v) : kFill; }

}  // namespace

NetcdfExport::NetcdfExport(QString path, std::optional<kel::science::WaterConditions> water, QByteArray history)
    : path_(std::move(path)), water_(water), history_(std::move(history))
{
}

NetcdfExport::~NetcdfExport() { discard(); }

// Only the first failure is kept in error_, so the cause survives the later calls that fail
// because of it.
bool NetcdfExport::check(int status, const char* what)
{
    if (status == NC_NOERR)
        return true;
    if (error_.isEmpty())
        error_ = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(nc_strerror(status)));
    return false;
}

// Runs on every failure path and in the destructor; commit clears temporary_ after a successful
// rename, so this never deletes the finished file.
void NetcdfExport::discard()
{
    if (ncid_ >= 0)
        nc_close(ncid_);
    ncid_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

bool NetcdfExport::open()
{
    // Beside the file, so putting it in place is a rename on one file system.
    const QFileInfo target(path_);
    // For path "/data/run.nc" and process 4242 this gives "/data/.run.nc.4242.part", so two
    // processes writing the same target do not share a temporary.
    temporary_ = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                   + QStringLiteral(".%1.part").arg(::getpid()));
    // NC_CLOBBER overwrites a leftover temporary of the same name.
    if (!check(nc_create(temporary_.constData(), NC_CLOBBER | NC_NETCDF4, &ncid_), "cannot create the file")) {
        temporary_.clear();
        ncid_ = -1;
        return false;
    }
    int dim = -1;
    // The unlimited time dimension lets each flush extend every variable along it.
    bool ok = check(nc_def_dim(ncid_, "time", NC_UNLIMITED, &dim), "time dimension");
    // Every definition is chained through ok, so after the first failure no further library calls
    // are made and check keeps that failure's message.
    auto text = [&](int var, const char* name, const std::string& value) {
        ok = ok && check(nc_put_att_text(ncid_, var, name, value.size(), value.data()), name);
    };
    auto variable = [&](const char* name, nc_type type, int& var) {
        ok = ok && check(nc_def_var(ncid_, name, type, 1, &dim, &var), name);
        // One chunk holds kBlock values; flushes start at multiples of kBlock, so each full block
        // fills exactly one chunk.
        const size_t chunk = kBlock;
        ok = ok && check(nc_def_var_chunking(ncid_, var, NC_CHUNKED, &chunk), name);
        // Neighbouring readings are alike: shuffled and deflated they take a
        // fraction of the log's text.
        ok = ok && check(nc_def_var_deflate(ncid_, var, 1, 1, 1), name);
    };
    // A measured variable is a float along time with a fill value and the CF and ACDD descriptive
    // attributes.
    auto measured = [&](const char* name, int& var, const char* standardName, const char* longName, const char* units) {
        variable(name, NC_FLOAT, var);
        ok = ok && check(nc_put_att_float(ncid_, var, "_FillValue", NC_FLOAT, 1, &kFill), name);
        text(var, "standard_name", standardName);
        text(var, "long_name", longName);
        text(var, "units", units);
        text(var, "coverage_content_type", "physicalMeasurement");
    };

    variable("time", NC_DOUBLE, timeVar_);
    text(timeVar_, "standard_name", "time");
    text(timeVar_, "long_name", "time of the reading (UTC)");
    text(timeVar_, "units", "seconds since 1970-01-01T00:00:00Z");
    text(timeVar_, "calendar", "standard");
    text(timeVar_, "axis", "T");

    measured("oxygen", oxygenVar_, "mole_concentration_of_dissolved_molecular_oxygen_in_sea_water",
             "dissolved oxygen as the sensor reported it", "umol L-1");
    text(oxygenVar_, "comment",
         "computed by the sensor for the salinity set in it (0 unless changed) and no pressure");
    measured("saturation", saturationVar_, "fractional_saturation_of_oxygen_in_sea_water", "oxygen saturation",
             "percent");
    measured("temperature", temperatureVar_, "temperature_of_sensor_for_oxygen_in_sea_water",
             "temperature of the oxygen sensor", "degree_Celsius");
    // Without water conditions perKgVar_ stays -1, and flush skips writing it.
    if (water_) {
        measured("oxygen_umol_kg", perKgVar_, "moles_of_oxygen_per_unit_mass_in_sea_water",
                 "dissolved oxygen compensated for salinity and pressure", "umol kg-1");
        text(perKgVar_, "comment",
             "salinity S = " + number(water_->salinity) + ", sensor salinity S0 = " + number(water_->sensorSalinity)
                 + ", pressure p = " + number(water_->pressureDbar)
                 + " dbar. Salinity: Garcia and Gordon (1992) refit of Benson and Krause, volumetric, with the water "
                   "vapour pressure of Weiss and Price (1980); pressure: O2 * (1 + (0.00022 T + 0.0419) p / 1000) "
                   "(Bittig et al. 2018); per kilogram through the density of sea water from the UNESCO 1983 "
                   "equation of state (EOS-80) at S, the sensor's temperature and p");
    }
    // A scalar string with no dimensions, filled in by commit once the sensor is known.
    ok = ok && check(nc_def_var(ncid_, "timeseries_id", NC_STRING, 0, nullptr, &idVar_), "timeseries_id");
    text(idVar_, "cf_role", "timeseries_id");
    text(idVar_, "long_name", "oxygen sensor: model and serial number");

    text(NC_GLOBAL, "Conventions", "CF-1.8, ACDD-1.3");
    text(NC_GLOBAL, "featureType", "timeSeries");
    text(NC_GLOBAL, "cdm_data_type", "Station");
    text(NC_GLOBAL, "title", "Dissolved oxygen from an oxygen optode");
    text(NC_GLOBAL, "summary",
         "Readings of an oxygen optode (oxygen concentration, saturation and the sensor's temperature) exported "
         "from its measurement log"
             + std::string(water_ ? ", with the oxygen compensated for the water's salinity and pressure" : ""));
    text(NC_GLOBAL, "keywords", "dissolved oxygen, oxygen saturation, optode, sea water");
    text(NC_GLOBAL, "standard_name_vocabulary", "CF Standard Name Table v79");
    text(NC_GLOBAL, "source", "oxygen optode");
    text(NC_GLOBAL, "processing_level", water_ ? "compensated for salinity and pressure" : "as measured");
    text(NC_GLOBAL, "date_created", isoText(QDateTime::currentMSecsSinceEpoch()));
    text(NC_GLOBAL, "history", isoText(QDateTime::currentMSecsSinceEpoch()) + ' ' + history_.toStdString());
    // Leaves define mode; the nc_put_vara calls in flush need data mode.
    ok = ok && check(nc_enddef(ncid_), "cannot start the data");
    times_.reserve(kBlock);
    for (auto* v : {&oxygen_, &saturation_, &temperature_, &perKg_})
        v->reserve(kBlock);
    // On failure the half-defined temporary is closed and deleted, so a failed open leaves nothing
    // on disk.
    if (!ok)
        discard();
    return ok;
}

// Returns false if a record comes from another sensor or if a block write fails; errorString then
// tells which.
bool NetcdfExport::add(const kel::csv::CsvRecord& r)
{
    // A log need not be in order (a clock set back): the coverage is the span.
    const bool firstRecord = written_ + times_.size() == 0;
    first_ = firstRecord ? r.utcMs : std::min(first_, r.utcMs);
    last_ = firstRecord ? r.utcMs : std::max(last_, r.utcMs);
    // The first record that names a sensor fixes the identity; later records with neither model
    // nor serial are accepted.
    if (model_.isEmpty() && serial_.isEmpty()) {
        model_ = r.model.toByteArray();
        serial_ = r.serial.toByteArray();
    } else if (!(r.model.isEmpty() && r.serial.isEmpty()) && (r.model != model_ || r.serial != serial_)) {
        error_ = QStringLiteral("the log holds readings of more than one sensor (%1 %2 and %3 %4); a NetCDF "
                                "time series is one sensor's")
                     .arg(QString::fromLatin1(model_), QString::fromLatin1(serial_),
                          QString::fromLatin1(r.model.toByteArray()), QString::fromLatin1(r.serial.toByteArray()));
        return false;
    }
    // Milliseconds become seconds since the epoch, so 1700000000123 ms is stored as
    // 1700000000.123.
    times_.push_back(double(r.utcMs) / 1000.0);
    oxygen_.push_back(valueOrFill(r.reading.concentration));
    saturation_.push_back(valueOrFill(r.reading.saturation));
    temperature_.push_back(valueOrFill(r.reading.temperature));
    if (water_)
        perKg_.push_back(valueOrFill(float(r.compensated.perKilogram)));
    // The buffers therefore never exceed kBlock entries: the record that fills them triggers the
    // write.
    return times_.size() < kBlock || flush();
}

// Writes the buffered readings at offset written_, growing the time dimension. With nothing
// buffered it writes nothing and succeeds.
bool NetcdfExport::flush()
{
    const size_t start = written_, count = times_.size();
    bool ok = count == 0 || check(nc_put_vara_double(ncid_, timeVar_, &start, &count, times_.data()), "cannot write time");
    for (const auto& [var, values] : {std::pair{oxygenVar_, &oxygen_}, std::pair{saturationVar_, &saturation_},
                                      std::pair{temperatureVar_, &temperature_}, std::pair{perKgVar_, &perKg_}}) {
        // Variables that were never defined (index -1) are skipped; after one failed write the
        // rest are not attempted.
        if (ok && var >= 0 && count > 0)
            ok = check(nc_put_vara_float(ncid_, var, &start, &count, values->data()), "cannot write the readings");
    }
    // The buffers are emptied and written_ advances even on failure, so the next call never writes
    // the same block twice.
    written_ += count;
    times_.clear();
    for (auto* v : {&oxygen_, &saturation_, &temperature_, &perKg_})
        v->clear();
    return ok;
}

bool NetcdfExport::commit()
{
    bool ok = flush();
    // Holds "MODEL-SERIAL", or an empty string if no record named a sensor.
    const std::string id = model_.isEmpty() && serial_.isEmpty() ? std::string()
                                                                 : model_.toStdString() + '-' + serial_.toStdString();
    const char* idText = id.c_str();
    ok = ok && check(nc_put_var_string(ncid_, idVar_, &idText), "cannot write timeseries_id");
    // The time coverage is known only after the last record, so define mode is entered again to
    // add these global attributes.
    ok = ok && check(nc_redef(ncid_), "cannot add the time coverage");
    auto text = [&](const char* name, const std::string& value) {
        ok = ok && check(nc_put_att_text(ncid_, NC_GLOBAL, name, value.size(), value.data()), name);
    };
    if (written_ > 0) {
        text("time_coverage_start", isoText(first_));
        text("time_coverage_end", isoText(last_));
    }
    if (!id.empty()) {
        text("instrument", "oxygen optode model " + model_.toStdString() + ", serial number " + serial_.toStdString());
    }
    ok = ok && check(nc_enddef(ncid_), "cannot add the time coverage");
    // The close result is kept and the handle forgotten, so discard does not close it a second
    // time.
    const int closed = nc_close(ncid_);
    ncid_ = -1;
    // check runs before the && so a close failure is recorded even when ok is already false; check
    // still keeps the earliest message.
    ok = check(closed, "cannot write the file") && ok;
    // On one file system std::rename replaces an existing target in one step, so readers see
    // either the old file or the complete new one.
    if (ok && std::rename(temporary_.constData(), QFile::encodeName(path_).constData()) != 0) {
        error_ = QStringLiteral("cannot put the file in place: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ok = false;
    }
    if (ok)
        temporary_.clear();
    // After a successful rename this only resets state; after a failure it deletes the temporary.
    discard();
    return ok;
}

}  // namespace kelcli
