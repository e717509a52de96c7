#pragma once
// The device behind --port or --simulate as a number of the port table, which
// is how the link opens a port.

#include <QByteArray>
#include <QString>

#include <memory>

class SensorSimulator;

namespace kelcli {

// The port number for DEV as the user gave it (a number that `kelcli ports`
// lists, or a device path); 0 with `error` set when there is none.
int portNumberFor(const QByteArray& dev, QString* error);

// A simulated sensor with this serial number on a pty of its own, numbered
// in the port table (`*number`); null with `error` set when it cannot start.
std::unique_ptr<SensorSimulator> startSimulatedSensor(const QByteArray& serial, int* number, QString* error);

}  // namespace kelcli
