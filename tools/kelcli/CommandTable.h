#pragma once
// kelcli's commands, one row each: the name, the usage line and help, the
// options that go with it, how many sensors it talks to, what it prints, how
// its words are read and what runs it. A new command is one row here and its
// handler; the parser, the help and the host take everything else from the row.

#include "tools/kelcli/CliOptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace kelcli {

class CliHost;

// The sensors a command talks to.
enum class Sensors {
    None,      // no port at all (export, and the words main handles itself)
    Optional,  // --port names one more device to look at (ports)
    One,       // --port DEV or --simulate, one sensor
    Several,   // --port DEV... or --simulate=N (monitor)
};

// What a command prints on standard output besides its results.
enum class Printing {
    Events,    // the session's events as they fire
    AllLines,  // ... and every line the sensor returned, also those no trigger catches
    Data,      // its data only: no events
};

// The words after the command and the option values, for a row's reader.
struct CommandWords {
    const QCommandLineParser& parser;
    QByteArray command;
    QStringList positional;

    // The option's value as bytes, or nothing when it was not given.
    std::optional<QByteArray> given(const QString& option) const;
    // "unexpected word W for COMMAND", for the word at `index`.
    QString unexpected(qsizetype index) const;
};

struct CommandRow {
    const char* name;
    const char* usage;    // its line in kelcli's help, after "usage: " in its own
    const char* help;
    // Its options beyond the ones every command takes (--help, --version,
    // --port, --simulate, --format), space-separated. A command that names
    // "format" here reads --format itself.
    const char* options;
    Sensors sensors;
    Printing printing;
    // Reads the words after the command into `o`; the usage error, or empty.
    // Null: the command takes no words.
    QString (*read)(const CommandWords& words, Options& o);
    // Runs the command; null for the words main handles itself (help, plot).
    int (CliHost::*run)();

    bool takes(QByteArrayView option) const;
};

// Every row, in the order of kelcli's help.
std::span<const CommandRow> commandTable();
// The row of the command `name`, or nullptr.
const CommandRow* findCommand(QByteArrayView name);

}  // namespace kelcli
