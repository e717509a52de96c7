/*
 * Turns what --port or --simulate named into a number of the shared port table. portNumberFor
 * accepts a number the table already lists, or registers the text as a device path and returns the
 * new number. startSimulatedSensor starts a simulator on a device of its own and registers that
 * device's path under a label. Both report failure with the error out-parameter and a zero or null
 * result.
 */
#include "tools/kelcli/DeviceOpening.h"

#include "control/link/PortTable.h"
#include "tools/kelcli/CliOptions.h"
#include "simulator/SensorSimulator.h"

#include <QFile>

namespace kelcli {

int portNumberFor(const QByteArray& dev, QString* error)
{
    PortTable& table = PortTable::instance();
    int number = PortTable::numberNamed(QString::fromUtf8(dev));
    if (number > 0) {
        // Refreshes before looking, so the check is made against the devices present now and not
        // an earlier listing.
        table.refresh();
        if (table.devicePath(number).isEmpty()) {
            *error = QStringLiteral("there is no port COM%1 (see kelcli ports)").arg(number);
            return 0;
        }
        return number;
    }
    const QString path = QFile::decodeName(dev);
    number = table.addExplicit(path);
    // A result of 0 or less means the table could not number the path.
    if (number <= 0)
        *error = QStringLiteral("no free port number for %1").arg(path);
    return number;
}

std::unique_ptr<SensorSimulator> startSimulatedSensor(const QByteArray& serial, int* number, QString* error)
{
    SimulatorOptions options;
    options.serial = serial;
    auto simulator = std::make_unique<SensorSimulator>(options);
    QString why;
    if (!simulator->start(&why)) {
        *error = QStringLiteral("cannot start the simulated sensor: %1").arg(why);
        return nullptr;
    }
    *number = PortTable::instance().addExplicit(simulator->devicePath(), QStringLiteral("simulated sensor"));
    // Returning null here drops the simulator that did start, together with its unique_ptr.
    if (*number <= 0) {
        *error = QStringLiteral("no free port number for the simulated sensor");
        return nullptr;
    }
    return simulator;
}

}  // namespace kelcli
