#pragma once
// A simulated sensor on a pseudo-terminal that reads ten times a second, for
// tests that need readings to flow without waiting for the sensor's own
// seconds. Started behind the same link path again, it is the sensor coming
// back on another device, as an unplugged adapter that is plugged in again.

#include "simulator/SensorSimulator.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace kel::test {

// A simulated sensor reading every 100 ms, with its own serial number and a
// symbolic link to its device when they are given.
inline std::unique_ptr<SensorSimulator> fastSimulator(const QByteArray& serial = {}, const QString& link = {})
{
    SimulatorOptions options;
    options.timeScale = 0.05;  // a reading every 100 ms
    if (!serial.isEmpty())
        options.serial = serial;
    options.linkPath = link;
    auto sim = std::make_unique<SensorSimulator>(options);
    QString error;
    EXPECT_TRUE(sim->start(&error)) << error.toStdString();
    return sim;
}

}  // namespace kel::test
