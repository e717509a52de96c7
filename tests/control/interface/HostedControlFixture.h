#pragma once
// The control created in a host window by class identifier, as the viewer
// creates it, on a simulated sensor that samples rarely (the tests inject the
// measurement lines they want), with the events it fires recorded.

#include "HostTestSupport.h"

#include "control/interface/DKel.h"
#include "control/interface/IKelControlFactory.h"
#include "control/interface/KelControlLoader.h"
#include "control/interface/KelIdentifiers.h"
#include "simulator/SensorSimulator.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kel::test {

inline const QByteArray kMeasurementLine =
    "MEASUREMENT\t4821\t1234\tOxygen:\t250.50\tSaturation:\t95.20\tTemperature:\t20.10\r\n";

// One stable device path for every simulator of this process, so the module's
// port table gives it the same number each time.
inline QString simulatorLink()
{
    static QTemporaryDir dir;
    return dir.filePath("kelsensor");
}

// A host window with the control created in it, on a simulated sensor that
// samples rarely (the test injects the measurement lines it wants).
class HostedControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatorOptions options;
        options.intervalSeconds = 900;
        options.linkPath = simulatorLink();
        sim = std::make_unique<SensorSimulator>(options);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        factory = loader.factory(kel::ids::kControlClassId);
        ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
        port = factory->addExplicitPort(sim->devicePath(), "simulated sensor");
        ASSERT_GT(port, 0);
    }

    // Creates the control; `answer` handles the port dialog shown at creation.
    void create(const std::function<void()>& answer)
    {
        answer();
        control = factory->createControl(&host);
        ASSERT_NE(control, nullptr);
        for (int id : {_DKelEvents::NewMeasAvailable, _DKelEvents::StringReceived,
                       _DKelEvents::StringSent}) {
            control->connectEvent(id, &host, [this, id] { onEvent(id); });
        }
        QObject::connect(control, &_DKel::logWriteFailed, &host,
                         [this](const QString& m) { logFailures << m; });
    }

    void createOnSimulator()
    {
        create([this] { answerPortDialog(port); });
        ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));
    }

    void onEvent(int id)
    {
        static const char* names[] = {"", "NewMeasAvailable", "StringReceived", "StringSent"};
        std::string name = names[id];
        // Where the log file stood when the event fired.
        if (!logPath.isEmpty())
            name += "@" + std::to_string(QFileInfo(logPath).size());
        events.push_back(name);
    }

    bool waitForEvents(std::size_t count) { return pumpUntil([&] { return events.size() >= count; }, 20000); }

    // Ticks the log box, picks `path` in the file dialog and presses OK.
    void enableLogging(const QString& path)
    {
        answerLogSettingsDialog(path);
        control->GetLogSettingsDlg();
    }

    QString lastReceived()
    {
        QString text;
        control->GetLastStringReceived(&text);
        return text;
    }
    QString lastSent()
    {
        QString text;
        control->GetLastStringSent(&text);
        return text;
    }

    std::unique_ptr<SensorSimulator> sim;  // outlives the host and its control
    KelControlLoader loader;
    IKelControlFactory* factory = nullptr;
    int port = 0;
    std::vector<std::string> events;
    QStringList logFailures;
    QString logPath;
    QTemporaryDir dir;
    QWidget host;  // destroyed first, with the control in it
    _DKel* control = nullptr;
};

}  // namespace kel::test
