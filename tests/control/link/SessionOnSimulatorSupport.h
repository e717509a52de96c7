#pragma once
// A session whose port is opened on a simulated sensor the way the control
// opens a real one: the simulator started with the options a test gives, its
// device added to the port table and opened by that number.

#include "control/link/CApax.h"
#include "control/link/PortTable.h"
#include "control/link/SensorSession.h"
#include "simulator/SensorSimulator.h"

#include <gtest/gtest.h>

#include <memory>

namespace kel::test {

// Starts `sim` with `options` and opens `session`'s port on it; a fatal
// failure when either does not work (call it inside ASSERT_NO_FATAL_FAILURE).
inline void openOnSimulator(SensorSession& session, std::unique_ptr<SensorSimulator>& sim,
                            const SimulatorOptions& options)
{
    sim = std::make_unique<SensorSimulator>(options);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    const int port = PortTable::instance().addExplicit(sim->devicePath());
    ASSERT_GT(port, 0);
    ASSERT_TRUE(session.link().initPort(port)) << session.link().apax().errorString().toStdString();
}

}  // namespace kel::test
