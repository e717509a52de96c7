// The bridge both hosts feed: what a feed hears of a sensor, in which order,
// as the host's events come -- with a feed that records each call.

#include "publish/Payloads.h"
#include "publish/SensorBridge.h"

#include <gtest/gtest.h>

using namespace kel::publish;

namespace {

// Stands in for a feed by writing each call as one line of text, so a test compares the whole
// sequence of calls at once.
struct Recording : SensorFeed {
    QStringList calls;
    void sensorIdentified(const SensorIdentity& s, int interval) override
    {
        calls << QStringLiteral("identified %1 %2 %3 %4")
                     .arg(QString::fromUtf8(s.port), QString::fromUtf8(s.model), QString::fromUtf8(s.serial))
                     .arg(interval);
    }
    void sensorReading(const SensorIdentity& s, const Reading& r, const QDateTime&) override
    {
        // Only the serial and the reading's first field are written, and the time is dropped:
        // Reading{3, 2, 3} gives "reading 100 3".
        calls << QStringLiteral("reading %1 %2").arg(QString::fromUtf8(s.serial)).arg(double(r.concentration));
    }
    void sensorStateChanged(const SensorIdentity& s, SensorState state) override
    {
        calls << QStringLiteral("%1 %2").arg(QString::fromUtf8(s.serial), QString::fromLatin1(stateName(state)));
    }
};

QByteArray line(const char* serial)
{
    return QByteArray("MEASUREMENT\t4821\t") + serial + "\tOxygen:\t250.0\tSaturation:\t95.0\tTemperature:\t20.0";
}

}  // namespace

TEST(SensorBridge, AFeedHearsOfTheSensorBeforeItsReadingsAndOfEveryChangeOnce)
{
    // Empty at first; the test later puts a feed in it and calls feedsChanged(), expecting the
    // bridge to reach that feed.
    std::vector<SensorFeed*> feeds;
    Recording feed;
    SensorBridge bridge(feeds, "/dev/ttyUSB0");
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // Known before publishing is switched on: told when it is.
    EXPECT_TRUE(bridge.measurementLine(line("100")));
    EXPECT_FALSE(bridge.measurementLine(line("100")));
    bridge.intervalKnown(2);
    // With no feed this reading reaches nobody, and it is not told later either.
    bridge.reading(Reading{1, 2, 3}, now);
    feeds = {&feed};
    bridge.feedsChanged();
    // A late feed hears of the sensor with the interval known so far, then that it is online.
    EXPECT_EQ(feed.calls, (QStringList{"identified /dev/ttyUSB0 4821 100 2", "100 online"}));
    feed.calls.clear();

    bridge.reading(Reading{2, 2, 3}, now);
    bridge.noData();
    bridge.noData();
    bridge.portLost();
    bridge.portBack();
    bridge.reading(Reading{3, 2, 3}, now);
    bridge.intervalKnown(5);
    // Another sensor on the port: the one before is stopped.
    EXPECT_TRUE(bridge.measurementLine(line("200")));
    bridge.reading(Reading{4, 2, 3}, now);
    bridge.stop();
    // The second noData adds nothing; portBack re-identifies 100 and tells it online;
    // intervalKnown(5) re-identifies it without a state; serial 200 stops 100 and is then
    // identified with the interval 5 it keeps.
    EXPECT_EQ(feed.calls, (QStringList{"reading 100 2", "100 no-data", "100 port-lost",
                                       "identified /dev/ttyUSB0 4821 100 2", "100 online", "reading 100 3",
                                       "identified /dev/ttyUSB0 4821 100 5", "100 stopped",
                                       "identified /dev/ttyUSB0 4821 200 5", "200 online", "reading 200 4",
                                       "200 stopped"}));
}

// takeRenaming() hands out, once, a text with the port and the escaped name, and nothing when the
// name is the plain model-dash-serial.
TEST(SensorBridge, ANameWrittenOtherwiseIsToldOncePerSensor)
{
    std::vector<SensorFeed*> feeds;
    SensorBridge bridge(feeds, "/dev/ttyUSB0");
    EXPECT_TRUE(bridge.identify("4821", "1234"));
    EXPECT_TRUE(bridge.takeRenaming().isEmpty());
    EXPECT_TRUE(bridge.identify("4821", "s\xc3\xbc" "d/1"));
    // Each byte of the two-byte UTF-8 letter becomes %XX, and the slash becomes %2F.
    EXPECT_EQ(bridge.name(), "4821-s%C3%BCd%2F1");
    const QString told = bridge.takeRenaming();
    EXPECT_TRUE(told.contains("/dev/ttyUSB0") && told.contains("4821-s%C3%BCd%2F1")) << told.toStdString();
    EXPECT_TRUE(bridge.takeRenaming().isEmpty());
    EXPECT_FALSE(bridge.identify("48\x01" "21", "1")) << "a garbled word is no identity";
}
