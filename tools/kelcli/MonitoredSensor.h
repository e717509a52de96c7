#pragma once
// One sensor that `kelcli monitor` watches: its link and session (or a
// simulated sensor behind a pty of its own), its contact, its files, its
// reconnection and its silence check. Several of these run side by side on
// the one event loop; nothing here blocks, so one sensor's contact or lost
// port never holds up another.
//
// Contact: the contact procedure on the event loop (ContactAttempts), until
// the Interval reply comes, also after a lost port came back. The feeds hear of the sensor once its model and
// serial number are known (sensorIdentified before its first reading; again
// with the interval when the Interval reply came, after the port came back,
// and when another sensor turned up on the port); before that no feed call
// names it.

#include "control/link/ContactAttempts.h"
#include "control/link/SensorSession.h"
#include "publish/SensorBridge.h"
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/SensorFiles.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SensorSimulator;

namespace kelcli {

struct SensorSetup {
    QByteArray port;             // the device as the user named it (a simulated sensor: its pty, known after start())
    QByteArray simulatedSerial;  // not empty: a simulated sensor with this serial number
    SensorFiles::Targets files;
    bool reconnect = false;
    Format format = Format::Json;
    bool named = false;          // several sensors: text lines say which one
    ContactTiming contact;
};

class MonitoredSensor : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // now, in ms since the epoch

    MonitoredSensor(SensorSetup setup, const std::vector<kel::publish::SensorFeed*>& feeds, Clock clock,
                    QObject* parent = nullptr);
    ~MonitoredSensor() override;

    // Before any port opens: the files can be written. False with a message.
    bool prepareFiles(QString* error);
    // Starts the simulated sensor (if any), opens the port and begins the
    // contact. False when the sensor could not start; it has then stopped
    // and said why.
    bool start();
    // The run is over: the feeds hear Stopped, losses are told.
    void finish();

    bool failed() const { return failed_; }
    const kel::publish::SensorIdentity& identity() const { return bridge_.identity(); }
    bool logging() const { return files_.logging(); }
    QString logPlace() const { return files_.logPlace(); }
    int waitingReadings() const { return files_.waiting(); }

signals:
    void output(const QByteArray& line);   // an event for standard output
    void message(const QString& text);     // a sentence for standard error
    void stopped();                        // a device error: this sensor is no longer watched

private:
    // Opens the port (starting the simulated sensor first); false with `why`.
    bool openPort(QString* why);
    // --reconnect and a device that is not there at start: looked for every
    // second like a lost one, and watched from the moment it appears.
    void awaitDevice(const QString& why);
    void onAwaitTick();
    void onLine(int index, const QByteArray& text);
    void onReading();
    // After the bridge heard who the sensor is: its files follow.
    void identityChanged();
    // Once per contact: the sensor did not answer within the contact's time.
    void tellNoContact(int sends);
    void armSilence();
    void onSilence();
    void onPortLost(const QString& message);
    void onPortRestored(const QString& device);
    void deviceError(const QString& message);
    void print(const QByteArray& jsonEvent, const QByteArray& text);
    // The sensor in text lines when several are watched ("ttyUSB0 4821-1234"); empty otherwise.
    QByteArray label() const;
    bool known() const { return bridge_.known(); }

    SensorSetup setup_;
    Clock clock_;
    // Declared before the session: the port closes before the simulated
    // sensor behind it goes away.
    std::unique_ptr<SensorSimulator> simulator_;
    SensorSession session_;
    SensorFiles files_;
    kel::publish::SensorBridge bridge_;  // what the feeds hear of this sensor
    int interval_ = -1;          // from the Interval reply; -1 until it came
    QByteArray measurement_;     // the line behind the reading being handled
    qint64 lineAt_ = 0;          // ... and when it arrived
    ContactAttempts contact_{session_.link()};
    QTimer silence_;             // three intervals without a reading
    QTimer await_;               // a device missing at start: the next look for it
    bool opening_ = false;       // port errors now are the open's answer, not a stop
    QString openError_;
    bool failed_ = false;
    bool overlongStreak_ = false; // told of an overlong line; no line of normal length since
};

}  // namespace kelcli
