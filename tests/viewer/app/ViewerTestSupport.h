#pragma once
// A viewer under test: the main window with its control loaded from the
// build tree (as the program loads it) and a simulated sensor on a real
// pseudo-terminal, settings and help kept inside the test's own folders,
// and ways to feed readings and answer the window's dialogs.

#include "tests/support/QtTestSupport.h"

#include "viewer/app/CKelViewDoc.h"
#include "viewer/app/CMainFrame.h"
#include "simulator/SensorSimulator.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace kel::test {

// A measurement line as the sensor sends it.
QByteArray measurementLine(double concentration, double saturation, double temperature);

class ViewerFixture : public ::testing::Test {
protected:
    // Starts the sensor with `interval` seconds (0: it sends no readings of
    // its own) and the window on it. `showStartup`: no "HideStartupDialog"
    // value, so the start-up box appears (the test must answer it).
    void StartViewer(int interval, bool showStartup = false);
    void TearDown() override;

    // Sends a measurement line from the sensor and waits until the window
    // has taken it (one more received line).
    void Feed(double concentration, double saturation, double temperature);
    // Commands the sensor received since the last call (without line ends).
    QList<QByteArray> NewCommands();
    // Waits until the sensor has received `count` new commands; returns them.
    QList<QByteArray> CommandsAfter(int count, int timeoutMs = 20000);
    // Waits until the sensor has received `line` among the new commands.
    bool WaitForCommand(const QByteArray& line, int timeoutMs = 20000);

    QTemporaryDir dir_;
    std::unique_ptr<SensorSimulator> sim_;
    std::unique_ptr<CKelViewDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    QList<QUrl> opened_;  // what the help routine handed to the desktop
    int seenCommands_ = 0;
    int readings_ = 0;  // readings the control announced
};

}  // namespace kel::test
