#pragma once
// One watched sensor as the publishing side hears of it. A host (the viewer,
// kelcli) hands in what happens at its sensor -- lines, replies naming it,
// its interval, readings, a lost or returned port, silence, the end -- and
// the bridge decides what the feeds hear, the same way for every host:
//
//   - who the sensor is comes from its measurement lines (one rule,
//     control/link/MeasurementIdentity.h) or from a reply that names it; a different
//     model or serial is another sensor on the port, and the one before is
//     told stopped;
//   - the feeds hear of a sensor (sensorIdentified) before its first reading,
//     again when its interval becomes known or changes, after its port came
//     back, and when they were replaced;
//   - its state goes online with a reading, no-data after a silence,
//     port-lost and stopped as the host says, each change once.
//
// A sensor whose model or serial cannot name files and topics as it stands
// gets the name of SensorName.h; the host is told once per sensor how.

#include "publish/SensorFeed.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kel::publish {

class SensorBridge {
public:
    // `feeds` is the host's list; it may change (publishing switched on or
    // off): feedsChanged() then tells the new ones.
    SensorBridge(const std::vector<SensorFeed*>& feeds, QByteArray port);

    void setPort(const QByteArray& port) { identity_.port = port; }
    void feedsChanged();

    // A measurement line as it came. True when it named a sensor other than
    // the one before.
    bool measurementLine(QByteArrayView line);
    // The sensor named itself in a reply; the same as above.
    bool identify(QByteArrayView model, QByteArrayView serial);
    // The sensor's sampling interval in seconds (from its reply).
    void intervalKnown(int seconds);
    // A reading of the sensor that named itself last; `arrivedUtc` is when
    // its line came.
    void reading(const Reading& reading, const QDateTime& arrivedUtc);
    void noData();
    void portLost();
    // The port is back: the sensor is told again before its next reading.
    void portBack();
    void stop();

    bool known() const { return !identity_.serial.isEmpty(); }
    const SensorIdentity& identity() const { return identity_; }
    // The sensor's name in files and topics.
    QByteArray name() const { return name_; }
    // Once per sensor whose name had to be written otherwise than it says
    // its model and serial: a sentence for the user; else empty.
    QString takeRenaming() { return std::exchange(renaming_, QString()); }

private:
    void tell();
    void setState(SensorState state);

    const std::vector<SensorFeed*>& feeds_;
    SensorIdentity identity_;
    QByteArray name_;
    int interval_ = -1;
    bool told_ = false;        // the feeds know identity_
    bool tellAgain_ = false;   // ... but are told again before the next reading
    std::optional<SensorState> state_;
    QString renaming_;
};

}  // namespace kel::publish
