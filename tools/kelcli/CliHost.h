#pragma once
// kelcli's host of the link core: opens the port (or starts the simulated
// sensor), prints the session's events as JSON lines in the order they fire,
// and runs one command, the handler its row in the command table names;
// monitor runs in a MonitorHub of its own. A device error at any moment ends
// the run with exit code 1; SIGINT and SIGTERM end it through the normal path.
//
// The settings commands (get, set, backup, restore) are in SettingsCommands.cpp,
// export in ExportCommand.cpp.

#include "control/link/SensorSession.h"
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/Console.h"

#include <QObject>

#include <memory>

class QEventLoop;
class SensorSimulator;
class SignalWatcher;
class TerminalProgress;

namespace kelcli {

struct CommandRow;

class CliHost : public QObject {
    Q_OBJECT
public:
    explicit CliHost(Options options, QObject* parent = nullptr);
    ~CliHost() override;

    // Runs the command; returns the process exit code.
    int run();

    // The commands, each run by its row of the command table.
    int listPorts();
    int contact();
    int send();
    // Every sensor of the command line, side by side.
    int monitor();
    int setInterval();
    int getProperty();
    int setProperty();
    int backup();
    int restore();
    int exportLog();

private:
    // Sends the lines and handles replies until each has had one (or the
    // wait is over); the exit code that outcome means. Property lines that
    // came meanwhile are in properties_.
    int converse(const QList<QByteArray>& lines);
    int settingsWaitMs() const;

    // Exit code for commands that expect `expected` replies from the sensor.
    int replyOutcome(int expected, const QByteArray& what);
    // Handles received lines until `count` replies have come or `ms` passed.
    void serveReplies(int count, qint64 ms);
    void onLine(int index, const QByteArray& text);

    // The link and session of the commands that talk to one sensor, with
    // their events printed.
    void startSession();
    bool startSimulator();
    bool openPort();
    // Handles received lines for `ms` milliseconds (-1: until interrupted);
    // ends early on a device error or an interrupt.
    void serve(qint64 ms);
    // Handles events until every queued command has gone to the port.
    void drainOutput();
    void printEvent(const QByteArray& line);
    void reportOverlongTotal();
    void onPortError(const QString& message);
    void onInterrupted();
    void deviceError(const QString& message);

    Options options_;
    const CommandRow* row_ = nullptr;  // the command's row in the command table
    SignalWatcher* watcher_ = nullptr; // while run() runs
    // Declared before the session: the port closes before the simulated
    // sensor behind it goes away.
    std::unique_ptr<SensorSimulator> simulator_;
    int simulatorPort_ = 0;
    std::unique_ptr<SensorSession> session_;  // the commands that talk to one sensor
    QEventLoop* loop_ = nullptr;
    TerminalProgress* progress_ = nullptr;
    bool deviceFailed_ = false;
    bool interrupted_ = false;
    EventStream events_;         // a lost standard output ends the run (exit code 1 unless a closed pipe)
    bool eventsOn_ = true;       // get and export print their data, not events
    int replies_ = 0;            // prompts, SYNTAX ERRORs and TIMEOUTs since the port opened
    int refused_ = 0;            // ... of which SYNTAX ERRORs and TIMEOUTs
    int awaitedReplies_ = -1;    // serveReplies(): the loop ends at this count
    QList<QByteArray> properties_;  // get: property lines in the order they came
};

}  // namespace kelcli
