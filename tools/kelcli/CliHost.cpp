#include "tools/kelcli/CliHost.h"

#include "control/link/CApax.h"
#include "control/link/LineFramer.h"
#include "control/link/PortTable.h"
#include "tools/kelcli/JsonEvents.h"
#include "tools/kelcli/SignalWatcher.h"
#include "tools/kelcli/TerminalProgress.h"
#include "tools/simulator/SensorSimulator.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelcli {
namespace {

bool g_stdoutClosed = false;  // standard output was closed when the program started

// 0, or the system's error number when stdout cannot be written (EPIPE: the
// reading end of a pipe closed).
int printOut(const QByteArray& line)
{
    if (g_stdoutClosed)
        return EBADF;
    errno = 0;
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))  // scripts see each event as it fires
        return 0;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    return error;
}

void printErr(const QString& message)
{
    std::fprintf(stderr, "kelcli: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// contact --timeout S: the contact display ends itself after S one-second
// steps instead of the procedure's own number; the waits between the tries
// stay as they are.
void applyContactTimeout(CSensorLink& link, int seconds)
{
    if (seconds <= 0)
        return;
    ContactTiming t = link.contactTiming();
    t.dialogSeconds = seconds;
    link.setContactTiming(t);
}

}  // namespace

void reserveStandardStreams()
{
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor: this one.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd)
            ::close(got);
        if (fd == 1)
            g_stdoutClosed = true;
    }
#endif
}

CliHost::CliHost(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    CSensorLink& link = session_.link();
    connect(&session_, &SensorSession::stringSent, this,
            [this, &link] { printEvent(stringSentEvent(link.lastSent())); });
    connect(&session_, &SensorSession::stringReceived, this,
            [this, &link] { printEvent(stringReceivedEvent(link.lastReceived())); });
    connect(&session_, &SensorSession::newMeasAvailable, this,
            [this] { printEvent(measurementEvent(session_.latestReading())); });
    connect(&session_, &SensorSession::logWriteFailed, this, [](const QString& message) {
        printErr(QStringLiteral("warning: %1; the reading is not logged, monitoring goes on")
                     .arg(message));
    });
    connect(&session_, &SensorSession::lineTooLong, this,
            [](const QString& message) { printErr(QStringLiteral("warning: %1").arg(message)); });
    connect(&link, &CSensorLink::portError, this, &CliHost::onPortError);
    connect(&link, &CSensorLink::portLost, this, &CliHost::onPortLost);
    connect(&link, &CSensorLink::portRestored, this, &CliHost::onPortRestored);
}

CliHost::~CliHost() = default;

int CliHost::run()
{
    SignalWatcher watcher;  // without it the default handlers simply end the process
    watcher.install();
    connect(&watcher, &SignalWatcher::interrupted, this, &CliHost::onInterrupted);

    if (options_.simulate && !startSimulator())
        return kExitDevice;

    int code = kExitUsage;
    switch (options_.command) {
    case Command::Ports: code = listPorts(); break;
    case Command::Contact: code = contact(); break;
    case Command::Send: code = send(); break;
    case Command::Monitor: code = monitor(); break;
    case Command::SetInterval: code = setInterval(); break;
    default: break;
    }
    reportOverlongTotal();
    if (outputFailed_)  // an interrupted run it caused is no "no contact"
        code = kExitDevice;
    return code;
}

void CliHost::reportOverlongTotal()
{
    const CApax& apax = session_.link().apax();
    if (apax.overlongLines() > 0)
        printErr(QStringLiteral("%1 line(s) from the sensor were longer than %2 bytes; %3 byte(s) of them were lost")
                     .arg(apax.overlongLines())
                     .arg(kel::LineFramer::kMaxPending)
                     .arg(apax.droppedBytes()));
}

bool CliHost::startSimulator()
{
    simulator_ = std::make_unique<SensorSimulator>();
    QString error;
    if (!simulator_->start(&error)) {
        printErr(QStringLiteral("cannot start the simulated sensor: %1").arg(error));
        return false;
    }
    simulatorPort_ = PortTable::instance().addExplicit(simulator_->devicePath(),
                                                      QStringLiteral("simulated sensor"));
    if (simulatorPort_ <= 0) {
        printErr(QStringLiteral("no free port number for the simulated sensor"));
        return false;
    }
    return true;
}

int CliHost::listPorts()
{
    PortTable& table = PortTable::instance();
    if (!options_.port.isEmpty() && portNumberOf(options_.port) == 0)
        table.addExplicit(QFile::decodeName(options_.port));
    table.refresh();
    for (int n : table.numbers()) {
        if (!session_.link().portUsable(n))
            continue;
        const QByteArray line = "COM" + QByteArray::number(n) + '\t'
            + QFile::encodeName(table.devicePath(n)) + '\t' + table.description(n).toLocal8Bit();
        printOut(line);
    }
    return kExitOk;
}

bool CliHost::openPort()
{
    PortTable& table = PortTable::instance();
    int number = simulatorPort_;
    if (!options_.simulate) {
        number = portNumberOf(options_.port);
        if (number > 0) {
            table.refresh();
            if (table.devicePath(number).isEmpty()) {
                deviceError(QStringLiteral("there is no port COM%1 (see kelcli ports)").arg(number));
                return false;
            }
        } else {
            const QString path = QFile::decodeName(options_.port);
            number = table.addExplicit(path);
            if (number <= 0) {
                deviceError(QStringLiteral("no free port number for %1").arg(path));
                return false;
            }
        }
    }
    if (!session_.link().initPort(number)) {
        // The transport has normally said why through portError already.
        if (!deviceFailed_) {
            const QString why = session_.link().apax().errorString();
            deviceError(why.isEmpty() ? QStringLiteral("cannot open port COM%1").arg(number) : why);
        }
        return false;
    }
    return !deviceFailed_;
}

int CliHost::contact()
{
    if (!openPort())
        return kExitDevice;
    applyContactTimeout(session_.link(), options_.contactTimeoutS);
    TerminalProgress progress;
    progress_ = &progress;
    const bool made = session_.initSensor(progress);
    progress_ = nullptr;
    if (deviceFailed_)
        return kExitDevice;
    if (!made) {
        printErr(interrupted_ ? QStringLiteral("contact interrupted; no contact with the sensor")
                              : QStringLiteral("no contact with the sensor"));
        return kExitNoContact;
    }
    // The interval is this command's whole result: not printing it is a failure.
    if (const int error = printOut("interval " + QByteArray::number(session_.interval()))) {
        printErr(QStringLiteral("cannot write standard output: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        return kExitDevice;
    }
    return kExitOk;
}

int CliHost::send()
{
    if (!openPort())
        return kExitDevice;
    for (const QByteArray& line : options_.lines) {
        if (deviceFailed_)
            return kExitDevice;
        if (!session_.link().send(line)) {
            if (!deviceFailed_)
                deviceError(QStringLiteral("cannot send to the port"));
            return kExitDevice;
        }
    }
    // A burst larger than the port's buffer goes out at the line's speed.
    drainOutput();
    serve(options_.waitMs);
    return deviceFailed_ ? kExitDevice : kExitOk;
}

int CliHost::monitor()
{
    if (!openPort())
        return kExitDevice;
    if (!options_.logFile.isEmpty()) {
        // The name's own bytes, made absolute without a round trip through
        // text: a name that is not valid in the user's encoding stays as given.
        QByteArray path = options_.logFile;
        if (!QFileInfo(QFile::decodeName(path)).isAbsolute())
            path = QFile::encodeName(QDir::currentPath()) + '/' + path;
        session_.applyLogSettingsNative(true, path);
    }
    session_.link().setReconnect(options_.reconnect);
    serve(options_.secondsMs);
    if (const quint64 lost = session_.lostLogRecords())
        printErr(QStringLiteral("%1 reading(s) could not be written to the log file").arg(lost));
    return deviceFailed_ ? kExitDevice : kExitOk;
}

int CliHost::setInterval()
{
    if (!openPort())
        return kExitDevice;
    session_.setInterval(qint16(options_.interval));
    drainOutput();
    if (deviceFailed_)
        return kExitDevice;
    serve(options_.waitMs);
    return deviceFailed_ ? kExitDevice : kExitOk;
}

void CliHost::serve(qint64 ms)
{
    if (deviceFailed_ || interrupted_)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (ms >= 0)
        timer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void CliHost::drainOutput()
{
    CApax& apax = session_.link().apax();
    if (deviceFailed_ || interrupted_ || apax.BytesToWrite() == 0)
        return;
    QEventLoop loop;
    const QMetaObject::Connection done = connect(&apax, &CApax::allWritten, &loop, &QEventLoop::quit);
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    disconnect(done);
}

void CliHost::printEvent(const QByteArray& line)
{
    if (stdoutGone_)
        return;
    const int error = printOut(line);
    if (error == 0)
        return;
    stdoutGone_ = true;
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (session_.loggingOn()) {
        // The log is what matters on a long unattended run: it goes on.
        printErr(QStringLiteral("standard output cannot be written (%1); events are no longer printed, "
                                "readings are still logged to %2")
                     .arg(reason, session_.logPath()));
        return;
    }
    if (error == EPIPE) {
        // Nobody reads the events any more (`kelcli monitor | head`): end as
        // on an interrupt instead of writing into the void.
        onInterrupted();
        return;
    }
    printErr(QStringLiteral("cannot write standard output: %1").arg(reason));
    outputFailed_ = true;
    onInterrupted();
}

void CliHost::onPortLost(const QString& message)
{
    printErr(QStringLiteral("%1; looking for it again every second").arg(message));
    printEvent(portLostEvent(message.toLocal8Bit()));
}

void CliHost::onPortRestored(const QString& device)
{
    printErr(QStringLiteral("%1 is back; monitoring goes on").arg(device));
    printEvent(portRestoredEvent(QFile::encodeName(device)));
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
    deviceFailed_ = true;
    if (loop_)
        loop_->quit();
    if (progress_)
        progress_->stop();
}

void CliHost::onInterrupted()
{
    interrupted_ = true;
    if (loop_)
        loop_->quit();
    if (progress_)
        progress_->stop();
}

}  // namespace kelcli
