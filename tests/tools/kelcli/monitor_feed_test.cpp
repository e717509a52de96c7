// What the monitor tells an attached feed (the publishers' way in), watched
// with a feed that records every call: two sensors on ptys this test speaks
// for, one known from its Interval reply and one only from its measurement
// lines; that one's port is lost and comes back; the other falls silent; a
// third is lost and back but says nothing more before the run ends.
// Each sensor's calls come in the order a publisher relies on: identified
// before its first reading, Online when readings flow, NoData after three
// intervals without one, PortLost, identified again after the port came
// back, Stopped at the end; every reading with the UTC time its line came.
#include "tests/control/link/LinkTestSupport.h"
#include "tools/kelcli/MonitorHub.h"
#include "tools/kelcli/MonitoredSensor.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kel::test;
using kel::publish::SensorIdentity;
using kel::publish::SensorState;

namespace {

class RecordingFeed : public kel::publish::SensorFeed {
public:
    QMap<QByteArray, QStringList> calls;  // per serial number
    QList<QDateTime> arrivals;
    QByteArray portOf(const QByteArray& serial) const { return ports.value(serial); }

    void sensorIdentified(const SensorIdentity& s, int interval) override
    {
        ports[s.serial] = s.port;
        calls[s.serial].append(QStringLiteral("identified %1 %2").arg(QString::fromLatin1(s.model)).arg(interval));
    }
    void sensorReading(const SensorIdentity& s, const Reading& r, const QDateTime& arrivedUtc) override
    {
        calls[s.serial].append(QStringLiteral("reading %1").arg(double(r.concentration)));
        arrivals.append(arrivedUtc);
    }
    void sensorStateChanged(const SensorIdentity& s, SensorState state) override
    {
        static const char* const names[] = {"Online", "NoData", "PortLost", "Stopped"};
        calls[s.serial].append(QString::fromLatin1(names[int(state)]));
    }

private:
    QMap<QByteArray, QByteArray> ports;
};

QByteArray measurement(const char* serial, int oxygen)
{
    return QByteArray("MEASUREMENT\t4821\t") + serial + "\tOxygen:\t" + QByteArray::number(oxygen)
        + "\tSaturation:\t95.00\tTemperature:\t20.00\r\n";
}

TEST(KelcliMonitorFeed, EachSensorsCallsComeInThePublishersOrder)
{
    QTemporaryDir dir;
    const QString linkA = dir.filePath("a"), linkB = dir.filePath("b"), linkC = dir.filePath("c");
    auto a = std::make_unique<TestPty>();
    auto b = std::make_unique<TestPty>();
    auto c = std::make_unique<TestPty>();
    ASSERT_TRUE(QFile::link(a->path(), linkA) && QFile::link(b->path(), linkB) && QFile::link(c->path(), linkC));

    kelcli::Options options;
    options.command = "monitor";
    options.ports = {QFile::encodeName(linkA), QFile::encodeName(linkB), QFile::encodeName(linkC)};
    options.reconnect = true;
    kelcli::MonitorHub hub(options);
    RecordingFeed feed;
    hub.addFeed(&feed);
    QList<QByteArray> events;
    hub.setEventSink([&](const QByteArray& line) { events.append(line); return 0; });

    // The sensors' side, on a thread of its own while the hub runs.
    std::atomic<bool> failed{false};
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    std::thread sensors([&] {
        auto expect = [&](bool ok) { failed = failed || !ok; };
        expect(a->read(1, 20000).contains("Get_Interval"));
        expect(a->write("Interval\t4821\t101\t1\r\n#\r\n"));
        expect(b->read(1, 20000).contains("Get_Interval"));  // B never answers it
        for (int i = 0; i < 3; ++i) {
            expect(a->write(measurement("101", 10 + i)));
            expect(b->write(measurement("202", 20 + i)));
            QThread::msleep(100);
        }
        expect(c->write(measurement("303", 40)));
        QThread::msleep(100);
        // A falls silent (three of its 1 s intervals make NoData); B and C are pulled out.
        b->unplug();
        c->unplug();
        QFile::remove(linkB);
        QFile::remove(linkC);
        QThread::msleep(500);
        b = std::make_unique<TestPty>();
        c = std::make_unique<TestPty>();
        expect(QFile::link(b->path(), linkB) && QFile::link(c->path(), linkC));
        expect(b->read(1, 20000).contains("Get_Interval"));  // the contact after the port came back
        expect(b->write("Interval\t4821\t202\t30\r\n#\r\n" + measurement("202", 30)));
        QThread::msleep(3500);
        QMetaObject::invokeMethod(&hub, [&hub] { hub.interrupt(); }, Qt::QueuedConnection);
    });
    const int code = hub.run();
    sensors.join();
    const qint64 endedMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_FALSE(failed);
    EXPECT_EQ(code, 0);

    EXPECT_EQ(feed.calls.value("101"), (QStringList{"identified 4821 1", "Online", "reading 10", "reading 11",
                                                    "reading 12", "NoData", "Stopped"}));
    EXPECT_EQ(feed.calls.value("202"),
              (QStringList{"identified 4821 -1", "Online", "reading 20", "reading 21", "reading 22", "PortLost",
                           "identified 4821 30", "Online", "reading 30", "Stopped"}));
    EXPECT_EQ(feed.calls.value("303"),
              (QStringList{"identified 4821 -1", "Online", "reading 40", "PortLost", "Stopped"}))
        << "back, but silent: still told it stopped";
    EXPECT_EQ(feed.portOf("202"), QFile::encodeName(linkB)) << "the port as the user named it";
    for (const QDateTime& at : std::as_const(feed.arrivals)) {
        EXPECT_EQ(at.timeSpec(), Qt::UTC);
        EXPECT_GE(at.toMSecsSinceEpoch(), startedMs);
        EXPECT_LE(at.toMSecsSinceEpoch(), endedMs);
    }
    // The events name the sensor too, once it has said who it is.
    int tagged = 0;
    for (const QByteArray& e : std::as_const(events))
        tagged += e.contains("\"NewMeasAvailable\"") && e.endsWith(",\"model\":\"4821\",\"serial\":\"202\"}");
    EXPECT_EQ(tagged, 4);
}

}  // namespace

TEST(KelcliMonitoredSensor, ASensorThatNeverAnswersIsToldWhenTheContactTimeIsOver)
{
    // Asking goes on long after (many more tries): the user hears at the
    // contact's time, once, not when the asking ends.
    TestPty pty;
    kelcli::SensorSetup setup;
    setup.port = QFile::encodeName(pty.path());
    setup.contact.firstWaitMs = 100;
    setup.contact.waitStepMs = 100;
    setup.contact.maxTries = 1000;
    setup.contact.dialogSeconds = 1;
    std::vector<kel::publish::SensorFeed*> feeds;
    kelcli::MonitoredSensor sensor(setup, feeds, [] { return QDateTime::currentMSecsSinceEpoch(); });
    QStringList messages;
    QObject::connect(&sensor, &kelcli::MonitoredSensor::message, [&](const QString& m) { messages << m; });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(sensor.start()) << messages.join('\n').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !messages.filter("no reply from the sensor").isEmpty(); }, 20000))
        << messages.join('\n').toStdString();
    // At the contact's second, give or take a loaded machine; the end of the
    // asking would be hours away.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(messages.filter("no reply from the sensor").first().contains("within 1 s"));
    pumpFor(1200);
    EXPECT_EQ(messages.filter("no reply from the sensor").size(), 1) << "told once";
    sensor.finish();
}
