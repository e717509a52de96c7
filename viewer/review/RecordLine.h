#pragma once
// One line of a recording, in either form the programs write: a .kel record
// ("yyyy-MM-dd\tHH:mm:ss\t" and the measurement line, local time) or a row of
// the CSV that `kelcli monitor --csv` and `kelcli export` write
// ("time,model,serial,oxygen_uM,saturation_percent,temperature_C", the time in
// ISO 8601 UTC). Kept per file, since the stamps' day and the local clock are
// remembered from line to line.

#include "control/link/LogRecord.h"
#include "viewer/review/LocalClock.h"
#include "viewer/review/Sample.h"

#include <QByteArrayView>

namespace kel::review {

class RecordLine {
public:
    enum Kind { Record, Blank, Header, Malformed };

    // Reads one line (with or without its line end). For a record fills
    // `sample` and the sensor's model and serial number (empty when the line
    // does not carry them); they point into `line`.
    Kind read(QByteArrayView line, Sample& sample, QByteArrayView& model, QByteArrayView& serial);

    // The instant of the record read before, as the next stamp's local time
    // is resolved against it.
    void setPrevious(qint64 ms) { previousMs_ = ms; }

private:
    Kind readKel(QByteArrayView line, Sample& sample, QByteArrayView& model, QByteArrayView& serial);
    Kind readCsv(QByteArrayView line, Sample& sample, QByteArrayView& model, QByteArrayView& serial);

    LogStampReader stamps_;
    LocalClock clock_;
    qint64 previousMs_ = LocalClock::kNone;
    // The day of the last CSV stamp read, as for the .kel stamps.
    char csvDate_[10] = {};
    qint64 csvDayMs_ = 0;
    bool csvDateKnown_ = false;
};

// The longest line taken as a record; a longer one is malformed.
inline constexpr qsizetype kMaxRecordLine = 64 * 1024;

}  // namespace kel::review
