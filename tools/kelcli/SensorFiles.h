#pragma once
// Where one watched sensor's readings are kept: a .kel log (the log's own
// record format) and a CSV file, each either one file the user named or, in a
// folder, one file per sensor and local day, NAME-YYYYMMDD.kel/.csv (NAME is
// MODEL-SERIAL made safe, publish/SensorName.h).
//
// A folder's file can only be named once the sensor has said who it is.
// Readings that come before wait here, at most kMaxWaiting of them, and are
// written with their own times as soon as it has; past that bound they go to
// a file named after the port instead, so none is lost.
//
// Each reading's own time decides its day, so the first reading after local
// midnight starts the next day's file. The caller passes that time: this is
// the clock tests move across midnight.

#include "control/link/MeasurementLog.h"
#include "control/link/Reading.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kelcli {

class SensorFiles {
public:
    struct Targets {
        QByteArray logFile;  // --log FILE
        QByteArray csvFile;  // --csv FILE
        QByteArray logDir;   // --log-dir DIR
        QByteArray csvDir;   // --csv-dir DIR
        // The name's start in a folder while the sensor has not said who it is
        // (after kMaxWaiting readings), e.g. "unidentified-ttyUSB0".
        QByteArray unidentified;
    };
    static constexpr int kMaxWaiting = 100;

    explicit SensorFiles(Targets targets);
    ~SensorFiles();
    SensorFiles(const SensorFiles&) = delete;
    SensorFiles& operator=(const SensorFiles&) = delete;

    // Before the port opens: a named file can be appended to (a new CSV file
    // gets its header), a folder can be written into. False with a message
    // naming the file or folder.
    bool open(QString* error);

    bool logging() const { return !targets_.logFile.isEmpty() || !targets_.logDir.isEmpty(); }
    // The log file or folder, for messages.
    QString logPlace() const;

    // The sensor's model and serial number; the file names use its name
    // (publish/SensorName.h). A sensor that says another one (swapped on the
    // adapter) gets files of its own.
    void setIdentity(const QByteArray& model, const QByteArray& serial);
    bool identified() const { return !stem_.isEmpty() && stem_ != targets_.unidentified; }

    // One reading: the measurement line as it came, its values, and when it
    // arrived (ms since the epoch).
    void add(qint64 atMs, const QByteArray& line, const Reading& reading);

    // Writes the readings still waiting for the sensor's name into the port's
    // file (the run ends, or kMaxWaiting of them have come).
    void flush();

    // Told once per streak of failures (and once when readings go to the
    // port's file): a sentence for the user.
    std::function<void(const QString&)> warn;

    quint64 lostLogRecords() const { return log_.lostRecords(); }
    quint64 lostCsvRows() const { return csvLost_; }
    int waiting() const { return int(waiting_.size()); }

    // "4821-1234-20261213.kel" for the local date `day`.
    static QByteArray dailyName(const QByteArray& stem, QDate day, const char* extension);

private:
    struct Waiting {
        qint64 atMs;
        QByteArray line;
        Reading reading;
    };
    void write(const Waiting& w);
    void writeCsv(qint64 atMs, const QByteArray& row);
    bool openCsv(const QByteArray& path, QString* error);

    Targets targets_;
    QByteArray stem_;  // "MODEL-SERIAL" once known
    QList<Waiting> waiting_;
    MeasurementLog log_;
    int csvFd_ = -1;
    QByteArray csvPath_;  // the file csvFd_ is open on
    bool csvFailing_ = false;
    quint64 csvLost_ = 0;
};

}  // namespace kelcli
