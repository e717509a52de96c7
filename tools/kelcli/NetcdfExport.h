#pragma once
// A measurement log as one NetCDF-4 file that oceanographers' tools open as
// it stands: CF-1.8, a discrete sampling geometry of featureType timeSeries
// (one sensor, its readings over time), with ACDD-1.3 discovery attributes.
//
//   time(time)            double, seconds since 1970-01-01T00:00:00Z
//   oxygen(time)          float, umol L-1, as the sensor reported it
//   saturation(time)      float, percent
//   temperature(time)     float, degree_Celsius, the sensor's own
//   oxygen_umol_kg(time)  float, umol kg-1, compensated for the water
//                         (only when the water was given)
//   timeseries_id         string, "MODEL-SERIAL", cf_role timeseries_id
//
// A value the sensor sent as nan is the variable's _FillValue. The file is
// written beside its name and put in place only when complete; the readings
// go out in blocks, so a long log needs no more memory than a short one.

#include "csv/ReadingCsv.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kelcli {

class NetcdfExport {
public:
    // `water`: compensate for it (and add oxygen_umol_kg); `history`: the
    // program, its version and what it was asked, for the history attribute.
    NetcdfExport(QString path, std::optional<kel::science::WaterConditions> water, QByteArray history);
    ~NetcdfExport();
    NetcdfExport(const NetcdfExport&) = delete;
    NetcdfExport& operator=(const NetcdfExport&) = delete;

    bool open();
    bool add(const kel::csv::CsvRecord& record);
    // Writes what is left, the time coverage and the sensor, and puts the file
    // in place. False (and no file) on any failure.
    bool commit();
    // Why the last call failed.
    QString errorString() const { return error_; }

    static constexpr size_t kBlock = 32768;  // readings written at once

private:
    bool check(int status, const char* what);
    bool flush();
    void discard();

    QString path_;
    QByteArray temporary_;
    std::optional<kel::science::WaterConditions> water_;
    QByteArray history_;
    QString error_;
    int ncid_ = -1;
    int timeVar_ = -1, oxygenVar_ = -1, saturationVar_ = -1, temperatureVar_ = -1, perKgVar_ = -1, idVar_ = -1;
    size_t written_ = 0;
    std::vector<double> times_;
    std::vector<float> oxygen_, saturation_, temperature_, perKg_;
    qint64 first_ = 0, last_ = 0;  // the earliest and latest reading, ms since the epoch
    QByteArray model_, serial_;
};

}  // namespace kelcli
