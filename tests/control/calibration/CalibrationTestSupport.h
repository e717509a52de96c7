#pragma once
// A simulated sensor on a pseudo-terminal with the control's session on it,
// the way the control owns them: every caught line is offered to `route`
// (the open dialog or wizard) before the session's own handling.

#include "tests/control/link/SessionOnSimulatorSupport.h"
#include "tests/support/QtTestSupport.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kel::test {

class SessionOnSimulator : public ::testing::Test {
protected:
    // Starts the simulator with `options` and opens the session's port on it.
    void start(SimulatorOptions options)
    {
        ASSERT_NO_FATAL_FAILURE(openOnSimulator(session, sim, options));
        ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));
        QObject::connect(&session, &SensorSession::lineArrived, [this](int index, const QByteArray& text) {
            if (route)
                route(index, text);
        });
    }

    // Sends lines as set-up, waits until the sensor has them and their replies
    // are handled, and returns how many lines the sensor has received so far.
    qsizetype prepare(const QList<QByteArray>& lines)
    {
        const qsizetype n = sim->commandsReceived().size() + lines.size();
        for (const QByteArray& line : lines)
            session.link().send(line);
        EXPECT_TRUE(sim->waitForCommands(int(n), 20000));
        pumpFor(100);
        return n;
    }

    // Lines the sensor received after the first `from`, once `count` of them have come.
    QList<QByteArray> receivedAfter(qsizetype from, qsizetype count, int timeoutMs = 20000)
    {
        EXPECT_TRUE(pumpUntil([&] { return sim->commandsReceived().size() >= from + count; }, timeoutMs))
            << "received: " << sim->commandsReceived().mid(from).join(" | ").toStdString();
        return sim->commandsReceived().mid(from);
    }

    SensorSession session;
    std::unique_ptr<SensorSimulator> sim;
    std::function<void(int, const QByteArray&)> route;
};

}  // namespace kel::test
