/*
 * Drives one watched sensor: the constructor wires the session's, link's and timers' signals to
 * handlers that turn them into event lines, file records, bridge calls and user messages. The
 * expected order is prepareFiles(), then start(), then the handlers while the loop runs, then
 * finish(). start() opens the port and begins the contact, or with --reconnect retries a real
 * device every second through await_. opening_ makes port errors during initPort the open's answer
 * rather than a stop. failed_ makes the stop happen once and keeps the silence timer from rearming
 * afterwards.
 */
#include "tools/kelcli/MonitoredSensor.h"

#include "control/calibration/CommandLines.h"
#include "control/link/CApax.h"
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"
#include "tools/kelcli/DeviceOpening.h"
#include "tools/kelcli/JsonEvents.h"
#include "tools/kelcli/TextEvents.h"
#include "simulator/SensorSimulator.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace kelcli {

MonitoredSensor::MonitoredSensor(SensorSetup setup, const std::vector<kel::publish::SensorFeed*>& feeds,
                                 Clock clock, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , clock_(std::move(clock))
    , files_(setup_.files)
    , bridge_(feeds, setup_.port)
{
    // Problems the files meet are passed on as messages to standard error.
    files_.warn = [this](const QString& text) { emit message(text); };
    CSensorLink& link = session_.link();
    // `link` belongs to the member session_, so the captured reference lives as long as this
    // object; the text is read when the signal fires.
    connect(&session_, &SensorSession::stringSent, this, [this, &link] {
        const QByteArray sent = link.lastSent();
        const qint64 at = clock_();
        print(stringSentEvent(sent, at), sentText(at, sent, label()));
    });
    connect(&session_, &SensorSession::stringReceived, this, [this, &link] {
        const QByteArray received = link.lastReceived();
        const qint64 at = clock_();
        print(stringReceivedEvent(received, at), receivedText(at, received, label()));
    });
    // onReading takes its line and arrival time from what onLine last stored for the measurement
    // trigger.
    connect(&session_, &SensorSession::newMeasAvailable, this, &MonitoredSensor::onReading);
    connect(&session_, &SensorSession::lineArrived, this, &MonitoredSensor::onLine);
    // One line per streak of overlong lines: a sensor that sends only such
    // lines would otherwise fill the screen and the journal.
    connect(&session_, &SensorSession::lineTooLong, this, [this](const QString& text) {
        // exchange returns the old flag: only the first overlong line of a streak is told, until
        // onLine clears the flag.
        if (!std::exchange(overlongStreak_, true))
            emit message(QStringLiteral("warning: %1").arg(text));
    });
    connect(&link, &CSensorLink::portError, this, &MonitoredSensor::deviceError);
    connect(&link, &CSensorLink::portLost, this, &MonitoredSensor::onPortLost);
    connect(&link, &CSensorLink::portRestored, this, &MonitoredSensor::onPortRestored);

    contact_.setTiming(setup_.contact);
    connect(&contact_, &ContactAttempts::timeUp, this, &MonitoredSensor::tellNoContact);
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, &MonitoredSensor::onSilence);
    // await_ repeats every second until a look succeeds; silence_ fires once per arming.
    await_.setInterval(1000);
    connect(&await_, &QTimer::timeout, this, &MonitoredSensor::onAwaitTick);
}

MonitoredSensor::~MonitoredSensor() = default;

bool MonitoredSensor::prepareFiles(QString* error)
{
    return files_.open(error);
}

// Returns true while opened and not failed, and also true while awaiting a missing real device;
// simulated sensors never await, so their failure to open always stops them.
bool MonitoredSensor::start()
{
    QString why;
    if (openPort(&why)) {
        contact_.start();
        return !failed_;
    }
    if (setup_.reconnect && setup_.simulatedSerial.isEmpty()) {
        awaitDevice(why);
        return true;
    }
    deviceError(why);
    return false;
}

bool MonitoredSensor::openPort(QString* why)
{
    int number = 0;
    if (!setup_.simulatedSerial.isEmpty()) {
        // The simulated sensor's pty becomes the port, and the bridge is told so the feeds name
        // it.
        simulator_ = startSimulatedSensor(setup_.simulatedSerial, &number, why);
        if (simulator_) {
            setup_.port = QFile::encodeName(simulator_->devicePath());
            bridge_.setPort(setup_.port);
        }
    } else {
        number = portNumberFor(setup_.port, why);
    }
    // A number of zero or less means there is no port to open.
    if (number <= 0)
        return false;
    CSensorLink& link = session_.link();
    link.setReconnect(setup_.reconnect);
    // Set only for the span of initPort, so that deviceError stores the text in openError_ instead
    // of stopping the sensor.
    opening_ = true;
    openError_.clear();
    const bool opened = link.initPort(number);
    opening_ = false;
    if (!opened) {
        // The transport has normally said why through portError already.
        const QString text = openError_.isEmpty() ? link.apax().errorString() : openError_;
        *why = text.isEmpty() ? QStringLiteral("cannot open port COM%1").arg(number) : text;
    }
    return opened;
}

void MonitoredSensor::awaitDevice(const QString& why)
{
    emit message(QStringLiteral("%1; looking for it every second").arg(why));
    // Text format tells the user only through the message; JSON also gets a PortLost event.
    if (setup_.format == Format::Json)
        print(portLostEvent(why.toLocal8Bit(), clock_()), {});
    await_.start();
}

void MonitoredSensor::onAwaitTick()
{
    QString why;
    // A failed look stays silent, and the timer keeps ticking.
    if (!openPort(&why))
        return;
    await_.stop();
    // Reuses the restoration path: message, event, bridge, silence timer and contact.
    onPortRestored(QFile::decodeName(setup_.port));
}

void MonitoredSensor::print(const QByteArray& jsonEvent, const QByteArray& text)
{
    const kel::publish::SensorIdentity& id = bridge_.identity();
    // In JSON the event gains port, model and serial, the last two empty until the bridge knows
    // them.
    emit output(setup_.format == Format::Json ? withSensor(jsonEvent, setup_.port, id.model, id.serial) : text);
}

QByteArray MonitoredSensor::label() const
{
    if (!setup_.named)
        return {};
    // A named sensor on ttyUSB0 known as 4821-1234 gives "ttyUSB0 4821-1234"; before it is known,
    // just "ttyUSB0".
    return setup_.port + (known() ? ' ' + bridge_.name() : QByteArray());
}

void MonitoredSensor::onLine(int index, const QByteArray& text)
{
    // Any line of normal length ends an overlong streak.
    overlongStreak_ = false;
    if (index == kel::kMeasurementTrigger) {
        measurement_ = text;
        lineAt_ = clock_();
        if (bridge_.measurementLine(text))
            identityChanged();
        return;
    }
    // Triggers below the first property trigger, other than the measurement one, are ignored.
    if (index < kel::kFirstPropertyTrigger)
        return;
    // A property reply: name, model, serial number, values.
    const QList<QByteArray> fields = text.split('\t');
    // value() yields an empty field when the reply has fewer columns.
    if (bridge_.identify(fields.value(1).trimmed(), fields.value(2).trimmed()))
        identityChanged();
    if (index != kel::kIntervalTrigger)
        return;
    const std::optional<int> interval = kel::intervalInReply(text);
    if (!interval)
        return;
    // The Interval reply ends the contact; a negative interval is clamped to 0.
    contact_.stop();
    const int before = interval_;
    interval_ = std::max(0, *interval);
    // Also told at the first reply of 0, since interval_ starts at -1.
    if (interval_ == 0 && before != 0)
        emit message(QStringLiteral("the sensor's interval is 0: it sends no readings "
                                    "(kelcli set-interval N starts them)"));
    armSilence();
    bridge_.intervalKnown(interval_);
}

void MonitoredSensor::onReading()
{
    const Reading reading = session_.latestReading();
    // Stamped with the line's arrival time, not with now.
    print(measurementEvent(reading, lineAt_), readingText(lineAt_, reading, label()));
    files_.add(lineAt_, measurement_, reading);
    armSilence();
    bridge_.reading(reading, QDateTime::fromMSecsSinceEpoch(lineAt_, Qt::UTC));
}

void MonitoredSensor::identityChanged()
{
    const kel::publish::SensorIdentity& id = bridge_.identity();
    files_.setIdentity(id.model, id.serial);
    // The note and the SensorNamed event come only when the bridge has a renaming to hand out.
    const QString renaming = bridge_.takeRenaming();
    if (renaming.isEmpty())
        return;
    emit message(QStringLiteral("note: %1").arg(renaming));
    if (setup_.format == Format::Json)
        print(sensorNamedEvent(bridge_.name(), renaming.toUtf8(), clock_()), {});
}

void MonitoredSensor::tellNoContact(int sends)
{
    // The contact procedure gives up after its time (as the viewer's
    // display does): the user hears of it then, while the asking goes on.
    emit message(QStringLiteral("no reply from the sensor to %1 within %2 s (%3 tries): its interval is unknown, so "
                                "a silence cannot be told; monitoring goes on")
                     .arg(QLatin1String(kel::lines::kGetInterval))
                     .arg(setup_.contact.dialogSeconds)
                     .arg(sends));
}

void MonitoredSensor::armSilence()
{
    // The timer's interval is an int of ms; the sensor's at most 32767 s.
    if (interval_ > 0 && !failed_)
        silence_.start(3 * interval_ * 1000);
}

void MonitoredSensor::onSilence()
{
    emit message(QStringLiteral("no reading from the sensor for %1 s (three of its %2 s intervals); "
                                "monitoring goes on")
                     .arg(3 * interval_)
                     .arg(interval_));
    // Single shot: the bridge hears of no data once per arming, not on every period.
    bridge_.noData();
}

void MonitoredSensor::onPortLost(const QString& text)
{
    silence_.stop();  // the lost device is told already
    contact_.stop();
    emit message(QStringLiteral("%1; looking for it again every second").arg(text));
    if (setup_.format == Format::Json)
        print(portLostEvent(text.toLocal8Bit(), clock_()), {});
    bridge_.portLost();
}

void MonitoredSensor::onPortRestored(const QString& device)
{
    emit message(QStringLiteral("%1 is back; monitoring goes on").arg(device));
    if (setup_.format == Format::Json)
        print(portRestoredEvent(QFile::encodeName(device), clock_()), {});
    bridge_.portBack();  // told again, perhaps with a new interval, once it answers
    // Uses the old interval until the sensor answers again.
    armSilence();
    contact_.start();
}

void MonitoredSensor::deviceError(const QString& text)
{
    if (opening_) {
        openError_ = text;
        return;
    }
    // One line per sensor: a vanishing device may report more than once.
    if (failed_)
        return;
    failed_ = true;
    contact_.stop();
    silence_.stop();
    emit message(text);
    if (setup_.format == Format::Json)
        print(sensorStoppedEvent(text.toLocal8Bit(), clock_()), {});
    bridge_.stop();
    // Lets the hub end the run once every sensor has failed.
    emit stopped();
}

void MonitoredSensor::finish()
{
    // Stops all three timers before flushing, so no handler writes after the final counts are
    // read.
    await_.stop();
    contact_.stop();
    silence_.stop();
    files_.flush();
    bridge_.stop();
    if (const quint64 lost = files_.lostLogRecords())
        emit message(QStringLiteral("%1 reading(s) could not be written to the log file").arg(lost));
    if (const quint64 lost = files_.lostCsvRows())
        emit message(QStringLiteral("%1 reading(s) could not be written to the CSV file").arg(lost));
    const CApax& apax = session_.link().apax();
    // Reports overlong lines once at the end, with the framer's limit and the bytes dropped.
    if (apax.overlongLines() > 0)
        emit message(QStringLiteral("%1 line(s) from the sensor were longer than %2 bytes; %3 byte(s) of them were lost")
                         .arg(apax.overlongLines())
                         .arg(kel::LineFramer::kMaxPending)
                         .arg(apax.droppedBytes()));
}

}  // namespace kelcli
