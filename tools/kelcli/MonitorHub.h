#pragma once
// `kelcli monitor`: watches one or more sensors side by side on the one event
// loop (a MonitoredSensor each), prints their events in the order they fire,
// and hands every sensor's identity, readings and state to the attached
// feeds (the publishers). One sensor's lost port or device error never stops
// the others; the run ends after --seconds, on an interrupt, when standard
// output is gone and nothing else keeps the readings, or when no sensor is
// left.
//
// Exit code: 0, or 1 when a sensor stopped on a device error or a file or
// standard output could not be written.

#include "publish/SensorFeed.h"
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/MonitoredSensor.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

namespace kelcli {

class MonitorHub : public QObject {
    Q_OBJECT
public:
    explicit MonitorHub(Options options, QObject* parent = nullptr);
    ~MonitorHub() override;

    // A publisher of the readings, called on this thread in the order things
    // happen. Not owned: it must outlive run(). Attach before run().
    void addFeed(kel::publish::SensorFeed* feed);
    // Where event lines go (standard output unless a test says otherwise):
    // returns 0, or the system's error number when the line could not be written.
    void setEventSink(EventStream::Sink sink) { events_.setSink(std::move(sink)); }
    // Now, in ms since the epoch (tests move it).
    void setClock(MonitoredSensor::Clock clock) { clock_ = std::move(clock); }

    // Runs the monitor; returns the process exit code.
    int run();
    // One event line of the run's own (not of one sensor), printed like theirs.
    void printEvent(const QByteArray& line);
    // SIGINT or SIGTERM: the run ends through the normal path.
    void interrupt();

private:
    void tell(const MonitoredSensor& sensor, const QString& text) const;
    // Standard output is lost: true (and the user told) when the readings
    // still go to a log or a broker.
    bool goesOnWithoutStdout(int error) const;
    void onSensorStopped();
    void quit();

    Options options_;
    std::vector<kel::publish::SensorFeed*> feeds_;
    std::vector<std::unique_ptr<MonitoredSensor>> sensors_;
    MonitoredSensor::Clock clock_;
    QEventLoop* loop_ = nullptr;
    bool ended_ = false;         // interrupted, or nothing left to do
    EventStream events_;
};

}  // namespace kelcli
