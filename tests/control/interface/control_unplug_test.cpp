// The sensor's device going away under a hosted control (a USB adapter
// pulled out): the user must hear of it once, naming the device, and the
// control must not go on reporting sends to a sensor that is gone.

#include "HostTestSupport.h"

#include "control/interface/DKel.h"
#include "control/interface/IKelControlFactory.h"
#include "control/interface/KelControlLoader.h"
#include "control/interface/KelIdentifiers.h"
#include "simulator/SensorSimulator.h"

#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kel::test;

namespace {

TEST(ControlUnplug, TheUserIsToldOnceNamingTheDeviceAndNothingMoreIsSent)
{
    QTemporaryDir dir;
    SimulatorOptions options;
    options.intervalSeconds = 900;  // no readings of its own
    options.linkPath = dir.filePath("kelsensor");
    SensorSimulator sim(options);
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();

    KelControlLoader loader;
    IKelControlFactory* factory = loader.factory(kel::ids::kControlClassId);
    ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
    const int port = factory->addExplicitPort(sim.devicePath(), "simulated sensor");
    ASSERT_GT(port, 0);

    QWidget host;
    answerPortDialog(port);
    _DKel* control = factory->createControl(&host);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sim.clientConnected(); }, 20000));
    int sentEvents = 0;
    control->connectEvent(_DKelEvents::StringSent, &host, [&] { ++sentEvents; });

    QStringList shown;
    whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
        shown << static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    sim.vanish();
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty(); }, 20000)) << "the user was not told";
    pumpFor(300);
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.first().contains(sim.devicePath())) << shown.first().toStdString();

    control->SetInterval(30);
    pumpFor(50);
    EXPECT_EQ(sentEvents, 0) << "a send to the vanished device was reported as done";
}

}  // namespace
