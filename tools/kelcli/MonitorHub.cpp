#include "tools/kelcli/MonitorHub.h"

#include "tools/kelcli/Console.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace kelcli {
namespace {

// The first simulated sensor keeps the serial number a single one has always had.
constexpr int kFirstSimulatedSerial = 1234;

// A log path made absolute from its own bytes, without a round trip through
// text: a name that is not valid in the user's encoding stays as given.
QByteArray absolute(const QByteArray& path)
{
    if (path.isEmpty() || QFileInfo(QFile::decodeName(path)).isAbsolute())
        return path;
    return QFile::encodeName(QDir::currentPath()) + '/' + path;
}

// "unidentified-ttyUSB0": the port's last path word, in letters a file name takes.
QByteArray unidentifiedStem(const QByteArray& port)
{
    QByteArray word = port.mid(port.lastIndexOf('/') + 1).left(32);
    for (char& c : word) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'
            || c == '-';
        if (!ok)
            c = '_';
    }
    return "unidentified-" + word;
}

}  // namespace

MonitorHub::MonitorHub(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , clock_([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    events_.goesOn = [this](int error) { return goesOnWithoutStdout(error); };
    events_.ended = [this] { quit(); };
}

MonitorHub::~MonitorHub() = default;

void MonitorHub::addFeed(kel::publish::SensorFeed* feed)
{
    feeds_.push_back(feed);
}

int MonitorHub::run()
{
    const int count = sensorCount(options_);
    for (int i = 0; i < count; ++i) {
        SensorSetup setup;
        if (options_.simulate)
            setup.simulatedSerial = QByteArray::number(kFirstSimulatedSerial + i);
        else
            setup.port = options_.ports.value(i);
        setup.files = {absolute(options_.logFile), options_.csvFile, options_.logDir, options_.csvDir,
                       unidentifiedStem(options_.simulate ? "simulated" + QByteArray::number(i + 1) : setup.port)};
        setup.reconnect = options_.reconnect;
        setup.format = options_.format;
        setup.named = count > 1;
        auto sensor = std::make_unique<MonitoredSensor>(setup, feeds_, [this] { return clock_(); });
        MonitoredSensor* s = sensor.get();
        connect(s, &MonitoredSensor::output, this, &MonitorHub::printEvent);
        connect(s, &MonitoredSensor::message, this, [this, s](const QString& text) { tell(*s, text); });
        connect(s, &MonitoredSensor::stopped, this, &MonitorHub::onSensorStopped);
        sensors_.push_back(std::move(sensor));
    }
    // Every file and folder is checked before the first port opens.
    for (const auto& sensor : sensors_) {
        QString error;
        if (!sensor->prepareFiles(&error)) {
            printErr(error);
            return kExitDevice;
        }
    }
    // Each start only opens a port and sends one line: the contacts then run
    // side by side.
    for (const auto& sensor : sensors_) {
        if (ended_)
            break;
        sensor->start();
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (options_.secondsMs >= 0)
        timer.start(int(std::min<qint64>(options_.secondsMs, std::numeric_limits<int>::max())));
    onSensorStopped();  // none may have started
    if (!ended_) {
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    for (const auto& sensor : sensors_)
        sensor->finish();

    const bool deviceFailed =
        std::any_of(sensors_.begin(), sensors_.end(), [](const auto& s) { return s->failed(); });
    return deviceFailed || events_.failed() ? kExitDevice : kExitOk;
}

void MonitorHub::tell(const MonitoredSensor& sensor, const QString& text) const
{
    // With several sensors each message says which one it is about.
    if (sensors_.size() > 1)
        printErr(QFile::decodeName(sensor.identity().port) + QStringLiteral(": ") + text);
    else
        printErr(text);
}

void MonitorHub::onSensorStopped()
{
    if (std::all_of(sensors_.begin(), sensors_.end(), [](const auto& s) { return s->failed(); }))
        quit();
}

void MonitorHub::interrupt()
{
    quit();
}

void MonitorHub::quit()
{
    ended_ = true;
    if (loop_)
        loop_->quit();
}

void MonitorHub::printEvent(const QByteArray& line)
{
    events_.print(line);
}

bool MonitorHub::goesOnWithoutStdout(int error) const
{
    const QString reason = systemError(error);
    const auto logging = std::find_if(sensors_.begin(), sensors_.end(), [](const auto& s) { return s->logging(); });
    if (logging != sensors_.end()) {
        // The log is what matters on a long unattended run: it goes on.
        printErr(QStringLiteral("standard output cannot be written (%1); events are no longer printed, "
                                "readings are still logged to %2")
                     .arg(reason, (*logging)->logPlace()));
        return true;
    }
    if (!feeds_.empty()) {
        printErr(QStringLiteral("standard output cannot be written (%1); events are no longer printed, "
                                "readings are still published")
                     .arg(reason));
        return true;
    }
    return false;
}

}  // namespace kelcli
