#pragma once
// What a host tells the publishing side about the sensors it runs: who each
// one is, every reading with the moment its line arrived, and how each one is
// doing. Hosts call these on the user-interface thread, in the order things
// happen; a feed never calls back into the host.

#include "control/link/Reading.h"

#include <QByteArray>
#include <QDateTime>

namespace kel::publish {

struct SensorIdentity {
    QByteArray port;    // the device as the user named it
    QByteArray model;   // model number from the sensor's own lines, e.g. "4821"
    QByteArray serial;  // serial number from the sensor's own lines
};

enum class SensorState {
    Online,    // readings arrive
    NoData,    // in contact, but no reading for three of the sensor's intervals
    PortLost,  // the device went away; the host waits for it
    Stopped,   // the host stopped watching this sensor
};

class SensorFeed {
public:
    virtual ~SensorFeed() = default;
    // The sensor is known (after contact, and again after its port came
    // back): identity and its sampling interval in seconds (-1 when unknown).
    virtual void sensorIdentified(const SensorIdentity& sensor, int intervalSeconds) = 0;
    // One measurement, `arrivedUtc` being when its line arrived.
    virtual void sensorReading(const SensorIdentity& sensor, const Reading& reading,
                               const QDateTime& arrivedUtc) = 0;
    virtual void sensorStateChanged(const SensorIdentity& sensor, SensorState state) = 0;
};

}  // namespace kel::publish
