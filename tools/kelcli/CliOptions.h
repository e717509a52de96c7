#pragma once
// The command line of kelcli as plain values, parsed without touching a port,
// so every usage error is decided (and tested) before anything is opened.

#include "science/OxygenCompensation.h"
#include "tools/kelcli/CliHelp.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelcli {

// The process exit status of every command.
enum ExitCode {
    kExitOk = 0,
    kExitDevice = 1,      // also a file that cannot be read or written
    kExitUsage = 2,
    kExitNoContact = 3,
    kExitRefused = 4,     // SYNTAX ERROR, or no reply within --wait
    kExitInterrupted = 130,
};

enum class Format { Json, Text };
enum class ExportFormat { Csv, Netcdf };

struct Options {
    // The command's name as in the command table (CommandTable.h); "help" for
    // every way of asking for help, "--version" for the version.
    QByteArray command;
    QByteArray helpTopic;     // help COMMAND, COMMAND --help: the command's own text
    QByteArray port;          // --port DEV, as given (the first one when monitor has several)
    QList<QByteArray> ports;  // monitor: every --port DEV, in the order given
    bool simulate = false;    // --simulate
    int simulateCount = 0;    // --simulate: 1; --simulate=N: N sensors, each with its own serial number
    Format format = Format::Json;  // --format json|text
    int waitMs = 1000;        // send / set-interval / get: how long replies are handled afterwards
    bool waitGiven = false;   // ... and whether --wait said so (settings commands wait longer by default)
    qint64 secondsMs = -1;    // monitor: how long, in ms; -1 until interrupted
    QByteArray logFile;       // monitor --log FILE
    QByteArray csvFile;       // monitor --csv FILE
    QByteArray logDir;        // monitor --log-dir DIR: one log per sensor and local day
    QByteArray csvDir;        // monitor --csv-dir DIR: the same as CSV
    bool reconnect = false;   // monitor --reconnect: wait for a lost device to come back
    QByteArray mqttUrl;       // monitor --mqtt URL: publish readings to this broker (checked while parsing)
    QByteArray mqttCa;        // --mqtt-ca FILE: the CA certificates an mqtts:// broker is checked against
    QByteArray mqttCredentials;  // --mqtt-credentials FILE: user name and password (never on the command line)
    QByteArray site;          // --site NAME: the site level of the topics; empty: the machine's host name
    QList<QByteArray> lines;  // send: the command lines, in order
    int interval = 0;         // set-interval N
    int contactTimeoutS = 0;  // contact --timeout DURATION, whole seconds; 0 keeps the procedure's own 140 s
    bool allPorts = false;    // ports --all
    QByteArray property;      // get NAME ("all" for every property), set NAME
    QList<QByteArray> values; // set NAME VALUE...
    bool json = false;        // get --json
    QByteArray settingsFile;  // backup FILE / restore FILE
    bool force = false;       // restore --force: a file from another sensor
    QByteArray exportLog;     // export LOG
    QByteArray exportOut;     // export -o FILE; empty: standard output
    ExportFormat exportFormat = ExportFormat::Csv;       // export --format csv|netcdf
    std::optional<kel::science::WaterConditions> water;  // export --salinity, --sensor-salinity, --pressure
};

// How many sensors a run watches: the --port values or the simulated ones.
inline int sensorCount(const Options& o) { return o.simulate ? o.simulateCount : int(o.ports.size()); }

struct ParseResult {
    Options options;
    QString error;  // empty when the words were understood
    bool ok() const { return error.isEmpty(); }
};

// The words after the program name. Each command's own words are read by
// its row in the command table.
ParseResult parseArguments(const QList<QByteArray>& words);

}  // namespace kelcli
