#pragma once
// The command line of kelcli as plain values, parsed without touching a port,
// so every usage error is decided (and tested) before anything is opened.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelcli {

enum class Command { None, Help, Ports, Contact, Send, Monitor, SetInterval };

struct Options {
    Command command = Command::None;
    QByteArray port;          // --port DEV, as given
    bool simulate = false;    // --simulate
    int waitMs = 1000;        // send / set-interval: how long replies are handled afterwards
    qint64 secondsMs = -1;    // monitor: how long, in ms; -1 until interrupted
    QByteArray logFile;       // monitor --log FILE
    bool reconnect = false;   // monitor --reconnect: wait for a lost device to come back
    QList<QByteArray> lines;  // send: the command lines, in order
    int interval = 0;         // set-interval N
    int contactTimeoutS = 0;  // contact --timeout S; 0 keeps the procedure's own 140 s
};

struct ParseResult {
    Options options;
    QString error;  // empty when the words were understood
    bool ok() const { return error.isEmpty(); }
};

// The words after the program name.
ParseResult parseArguments(const QList<QByteArray>& words);

// The usage text printed by --help (stdout) and after a usage error (stderr).
const char* usageText();

// The device named by --port: a port number ("3" or "COM3") or a device path.
// Returns the number, or 0 when `dev` is a path.
int portNumberOf(const QByteArray& dev);

}  // namespace kelcli
