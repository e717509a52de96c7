/*
 * Runs one kelcli command, chosen in the constructor from the command table by name, and turns its
 * outcome into an exit code. run() installs the interrupt watcher and calls the row's member
 * function. Commands for a single sensor first get a SensorSession whose signals are printed as
 * JSON or text events. Those commands open the port, send, then wait in a nested event loop
 * (serve, drainOutput). onLine, deviceError and onInterrupted end that wait through loop_. The
 * flags deviceFailed_ and interrupted_ and the reply counters set by these handlers decide the
 * code that replyOutcome and each command return.
 */
#include "tools/kelcli/CliHost.h"

#include "control/link/CApax.h"
#include "control/link/LineFramer.h"
#include "control/link/PortTable.h"
#include "tools/kelcli/CommandTable.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/DeviceOpening.h"
#include "tools/kelcli/ExportCommand.h"
#include "tools/kelcli/JsonEvents.h"
#include "tools/kelcli/MonitorHub.h"
#include "tools/kelcli/Publishing.h"
#include "tools/kelcli/PortState.h"
#include "cli/SignalWatcher.h"
#include "tools/kelcli/TerminalProgress.h"
#include "tools/kelcli/TextEvents.h"
#include "simulator/SensorSimulator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelcli {
namespace {

// Wall-clock milliseconds, used as the time of each printed event.
qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

// contact --timeout S: the contact display ends itself after S one-second
// steps instead of the procedure's own number; the waits between the tries
// stay as they are.
void applyContactTimeout(CSensorLink& link, int seconds)
{
    // Zero or a negative value leaves the procedure's own count unchanged.
    if (seconds <= 0)
        return;
    ContactTiming t = link.contactTiming();
    t.dialogSeconds = seconds;
    link.setContactTiming(t);
}

}  // namespace

CliHost::CliHost(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , row_(findCommand(options_.command))
{
    // When the event output ends, the run stops as if interrupted; run() later reports that case
    // as a device error through events_.failed().
    events_.ended = [this] { onInterrupted(); };
}

CliHost::~CliHost() = default;

void CliHost::startSession()
{
    // The lambdas below capture link by reference; it lives inside session_, so they are valid as
    // long as the session is.
    session_ = std::make_unique<SensorSession>();
    CSensorLink& link = session_->link();
    const bool text = options_.format == Format::Text;
    connect(session_.get(), &SensorSession::stringSent, this, [this, &link, text] {
        const QByteArray sent = link.lastSent();
        printEvent(text ? sentText(now(), sent) : stringSentEvent(sent, now()));
    });
    connect(session_.get(), &SensorSession::stringReceived, this, [this, &link, text] {
        const QByteArray received = link.lastReceived();
        printEvent(text ? receivedText(now(), received) : stringReceivedEvent(received, now()));
    });
    connect(session_.get(), &SensorSession::newMeasAvailable, this, [this, text] {
        const Reading reading = session_->latestReading();
        printEvent(text ? readingText(now(), reading) : measurementEvent(reading, now()));
    });
    connect(session_.get(), &SensorSession::lineArrived, this, &CliHost::onLine);
    connect(session_.get(), &SensorSession::logWriteFailed, this, [](const QString& message) {
        printErr(QStringLiteral("warning: %1; the reading is not logged, monitoring goes on")
                     .arg(message));
    });
    connect(session_.get(), &SensorSession::lineTooLong, this,
            [](const QString& message) { printErr(QStringLiteral("warning: %1").arg(message)); });
    // send shows every line the sensor returned, also those no trigger
    // catches (the help text of "Help"): after the events above.
    connect(&link.apax(), &CApax::lineReceived, this, [this, text](const QByteArray& line, bool caught) {
        // Only for rows that print every line. JSON gets each line, while text mode prints here
        // only the lines no trigger caught.
        if (!row_ || row_->printing != Printing::AllLines)
            return;
        if (!text)
            printEvent(lineEvent(line, now()));
        else if (!caught)
            printEvent(receivedText(now(), line));
    });
    connect(&link, &CSensorLink::portError, this, &CliHost::onPortError);
}

int CliHost::run()
{
    // The watcher lives on run()'s stack, so watcher_ is valid only while run() is executing.
    SignalWatcher watcher;  // without it the default handlers simply end the process
    watcher.install();
    connect(&watcher, &SignalWatcher::interrupted, this, &CliHost::onInterrupted);
    watcher_ = &watcher;
    // An unknown command, or a row without a handler, gives the usage exit code.
    if (!row_ || !row_->run)
        return kExitUsage;

    // export reads a file and monitor watches its sensors on links of their
    // own: neither goes through this host's session.
    if (row_->sensors == Sensors::None || row_->sensors == Sensors::Several)
        return (this->*row_->run)();
    // Rows that print only data get no session events, only their results.
    eventsOn_ = row_->printing != Printing::Data;
    startSession();
    // Started before the command so that simulatorPort_ is known when openPort runs.
    if (options_.simulate && !startSimulator())
        return kExitDevice;

    int code = (this->*row_->run)();
    reportOverlongTotal();
    if (events_.failed())  // an interrupted run it caused is no "no contact"
        code = kExitDevice;
    return code;
}

void CliHost::reportOverlongTotal()
{
    const CApax& apax = session_->link().apax();
    if (apax.overlongLines() > 0)
        printErr(QStringLiteral("%1 line(s) from the sensor were longer than %2 bytes; %3 byte(s) of them were lost")
                     .arg(apax.overlongLines())
                     .arg(kel::LineFramer::kMaxPending)
                     .arg(apax.droppedBytes()));
}

bool CliHost::startSimulator()
{
    QString error;
    simulator_ = startSimulatedSensor("1234", &simulatorPort_, &error);
    if (!simulator_)
        printErr(error);
    return simulator_ != nullptr;
}

int CliHost::listPorts()
{
    PortTable& table = PortTable::instance();
    // A --port value the table knows no number for is added as a device path, so that it is listed
    // too.
    if (!options_.port.isEmpty() && PortTable::numberNamed(QString::fromUtf8(options_.port)) == 0)
        table.addExplicit(QFile::decodeName(options_.port));
    table.refresh();
    // Each line is "COM<n>\tpath\t", then the state with --all, then the description. Without
    // --all, ports the link cannot use are skipped. A failed print ends the listing with exit code
    // 1.
    for (int n : table.numbers()) {
        const QByteArray path = QFile::encodeName(table.devicePath(n));
        QByteArray line = "COM" + QByteArray::number(n) + '\t' + path + '\t';
        if (options_.allPorts) {
            line += portState(path) + '\t';
        } else if (!session_->link().portUsable(n)) {
            continue;
        }
        line += table.description(n).toLocal8Bit();
        if (!printResult(line))
            return kExitDevice;
    }
    return kExitOk;
}

bool CliHost::openPort()
{
    // With --simulate, the simulator's own port is used and --port is ignored.
    int number = simulatorPort_;
    if (!options_.simulate) {
        QString error;
        number = portNumberFor(options_.port, &error);
        if (number <= 0) {
            deviceError(error);
            return false;
        }
    }
    if (!session_->link().initPort(number)) {
        // The transport has normally said why through portError already.
        if (!deviceFailed_) {
            const QString why = session_->link().apax().errorString();
            deviceError(why.isEmpty() ? QStringLiteral("cannot open port COM%1").arg(number) : why);
        }
        return false;
    }
    // portError may arrive even when initPort returned true, so the flag is checked again.
    return !deviceFailed_;
}

int CliHost::contact()
{
    if (!openPort())
        return kExitDevice;
    applyContactTimeout(session_->link(), options_.contactTimeoutS);
    TerminalProgress progress;
    progress_ = &progress;
    // Blocks while contact is tried. progress_ lets deviceError and onInterrupted stop the
    // display.
    const bool made = session_->initSensor(progress);
    progress_ = nullptr;
    // Checked before the contact result, so a vanished device gives 1 rather than 3.
    if (deviceFailed_)
        return kExitDevice;
    if (!made) {
        printErr(interrupted_ ? QStringLiteral("contact interrupted; no contact with the sensor")
                              : QStringLiteral("no contact with the sensor"));
        // 130 when interrupted, otherwise 3.
        return interrupted_ ? kExitInterrupted : kExitNoContact;
    }
    // The interval is this command's whole result: not printing it is a failure.
    if (!printResult("interval " + QByteArray::number(session_->interval())))
        return kExitDevice;
    return kExitOk;
}

int CliHost::send()
{
    if (!openPort())
        return kExitDevice;
    for (const QByteArray& line : options_.lines) {
        // Checked before each line, because portError can arrive while earlier lines are being
        // sent.
        if (deviceFailed_)
            return kExitDevice;
        if (!session_->link().send(line)) {
            if (!deviceFailed_)
                deviceError(QStringLiteral("cannot send to the port"));
            return kExitDevice;
        }
    }
    // A burst larger than the port's buffer goes out at the line's speed.
    drainOutput();
    serve(options_.waitMs);
    if (deviceFailed_)
        return kExitDevice;
    // Each sent line expects one reply. With three lines and two replies, the message reads "2 of
    // 3 answered" and the exit code is 4.
    return replyOutcome(int(options_.lines.size()), QByteArrayLiteral("a line"));
}

int CliHost::monitor()
{
    // The publisher outlives the hub: the hub tells it every sensor stopped
    // as the run ends, and then it says goodbye to the broker.
    std::unique_ptr<kel::publish::MqttPublisher> publisher;
    MonitorHub hub(options_);
    // Ctrl-C reaches the hub as well as this host's own onInterrupted.
    connect(watcher_, &SignalWatcher::interrupted, &hub, &MonitorHub::interrupt);
    if (!options_.mqttUrl.isEmpty()) {
        QString error;
        // The publisher's messages go out through the hub's event printer, alongside the readings.
        publisher = startPublisher(options_, [&hub](const QByteArray& line) { hub.printEvent(line); }, &error);
        if (!publisher) {
            printErr(error);
            return kExitDevice;
        }
        hub.addFeed(publisher.get());
    }
    int code = hub.run();
    if (publisher) {
        publisher->stop();
        // Counts what was still queued or in flight after stop().
        const std::size_t unsent = publisher->queuedCount() + publisher->inflightCount();
        if (unsent > 0)
            printErr(QStringLiteral("MQTT: %1 reading(s) had not reached the broker when the run ended").arg(unsent));
        // Readings the broker refused are a failure of the run, not a detail:
        // whoever relies on them gets nothing.
        if (const quint64 refused = publisher->refusedCount()) {
            printErr(QStringLiteral("MQTT: the broker refused %1 reading(s) in this run").arg(refused));
            // Only a success becomes 1; any other code is kept.
            if (code == 0)
                code = 1;
        }
    }
    return code;
}

void CliHost::onLine(int index, const QByteArray& text)
{
    // A prompt counts as one reply, while a syntax error or timeout counts as a reply and as a
    // refusal. Property lines are collected, and other triggers are ignored.
    switch (index) {
    case kel::kPromptTrigger: ++replies_; break;
    case kel::kSyntaxErrorTrigger:
    case kel::kTimeoutTrigger:
        ++replies_;
        ++refused_;
        break;
    default:
        if (index >= kel::kFirstPropertyTrigger)
            properties_.append(text);
        break;
    }
    // awaitedReplies_ is -1 when no count is awaited; otherwise the wait ends as soon as enough
    // replies have arrived.
    if (awaitedReplies_ >= 0 && replies_ >= awaitedReplies_ && loop_)
        loop_->quit();
}

int CliHost::replyOutcome(int expected, const QByteArray& what)
{
    // An interruption takes precedence over refusals and missing replies.
    if (interrupted_)
        return events_.failed() ? kExitDevice : kExitInterrupted;
    if (refused_ > 0) {
        printErr(QStringLiteral("the sensor refused %1 of the commands (SYNTAX ERROR)").arg(refused_));
        return kExitRefused;
    }
    if (replies_ < expected) {
        printErr(QStringLiteral("no reply from the sensor to %1 within --wait (%2 of %3 answered)")
                     .arg(QString::fromLatin1(what))
                     .arg(replies_)
                     .arg(expected));
        return kExitRefused;
    }
    return kExitOk;
}

// Waits until count replies have arrived or ms have passed, whichever comes first. It returns at
// once when enough replies are already in, and always resets the count to -1.
void CliHost::serveReplies(int count, qint64 ms)
{
    awaitedReplies_ = count;
    if (replies_ < count)
        serve(ms);
    awaitedReplies_ = -1;
}

int CliHost::exportLog()
{
    // The export runs without the event loop: the interrupt is looked for
    // now and then, and ends it without a file.
    return runExport(options_, [this] {
        // Lets the signal watcher deliver Ctrl-C, which sets interrupted_.
        QCoreApplication::processEvents();
        return interrupted_;
    });
}

int CliHost::setInterval()
{
    if (!openPort())
        return kExitDevice;
    session_->setInterval(qint16(options_.interval));
    drainOutput();
    if (deviceFailed_)
        return kExitDevice;
    serve(options_.waitMs);
    if (deviceFailed_)
        return kExitDevice;
    // This command counts as answered only after two replies.
    return replyOutcome(2, QByteArrayLiteral("the new interval"));
}

void CliHost::serve(qint64 ms)
{
    // There is no waiting once the device has failed or the run was interrupted.
    if (deviceFailed_ || interrupted_)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative ms starts no timer, so only onLine, deviceError or onInterrupted can end the
    // loop. A larger ms is capped at the int range that QTimer takes.
    if (ms >= 0)
        timer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    // loop_ is what the handlers use to end this wait.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void CliHost::drainOutput()
{
    CApax& apax = session_->link().apax();
    // When nothing is left to write, this returns without entering a loop.
    if (deviceFailed_ || interrupted_ || apax.BytesToWrite() == 0)
        return;
    // There is no timeout: the wait ends on allWritten, a device error or an interrupt.
    QEventLoop loop;
    const QMetaObject::Connection done = connect(&apax, &CApax::allWritten, &loop, &QEventLoop::quit);
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    disconnect(done);
}

void CliHost::printEvent(const QByteArray& line)
{
    // Rows with Printing::Data print no events.
    if (eventsOn_)
        events_.print(line);
}

void CliHost::onPortError(const QString& message)
{
    deviceError(message);
}

void CliHost::deviceError(const QString& message)
{
    // One line per run: a vanishing device may report more than once.
    if (!deviceFailed_)
        printErr(message);
    // The flag is set on every call, and the commands check it after each step.
    deviceFailed_ = true;
    if (loop_)
        loop_->quit();
    if (progress_)
        progress_->stop();
}

void CliHost::onInterrupted()
{
    // Also called when the event output ends (see the constructor).
    interrupted_ = true;
    if (loop_)
        loop_->quit();
    if (progress_)
        progress_->stop();
}

}  // namespace kelcli
