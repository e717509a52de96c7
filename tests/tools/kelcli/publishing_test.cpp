// kelcli monitor --mqtt against a real Mosquitto on loopback, as a site runs
// it: two sensors' readings arrive with their own serial and seq 1..n, the
// broker keeps each sensor's meta and status and the host's state for a
// subscriber that comes later, the host reads offline after a clean end and
// after a SIGKILL, and settings that cannot work end the run before a port
// is opened.
#include "publish/Topics.h"
#include "tests/publish/MosquittoBroker.h"
#include "tests/tools/kelcli/KelcliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <set>

using namespace kel::test;

namespace {

QByteArray hostTopic(const QByteArray& root, const QByteArray& site)
{
    // Builds the topic that carries the host's own state: the root, the site, the machine's host
    // name passed through topicSegment, and then "/status". It matches what kelcli publishes only
    // because the test and kelcli run on the same machine.
    return root + '/' + site + '/' + kel::publish::topicSegment(QSysInfo::machineHostName().toUtf8()) + "/status";
}

QJsonObject json(const QByteArray& payload)
{
    // A payload that is not a JSON object gives an empty object, so a later value() check fails as
    // an expectation instead of crashing the test.
    return QJsonDocument::fromJson(payload).object();
}

// Starts a broker when constructed and keeps the result in started. EXPECT_TRUE only reports the
// error text, and each test then stops with ASSERT_TRUE(b.started).
struct Broker {
    MosquittoBroker broker;
    Broker()
    {
        QString error;
        started = broker.start(&error);
        EXPECT_TRUE(started) << error.toStdString();
    }
    bool started = false;
};

}  // namespace

TEST(KelcliPublishing, TwoSensorsEveryReadingInOrderAndStateForLateSubscribers)
{
    Broker b;
    ASSERT_TRUE(b.started);
    // Subscribes before the run starts, so it sees every live reading. A subscriber that joins
    // later gets only retained messages, as the last block of this test checks.
    Subscriber live(b.broker, QStringLiteral("lab/#"), QStringLiteral("live"));
    ASSERT_TRUE(live.waitSubscribed());
    auto first = fastSimulator("501");
    auto second = fastSimulator("502");

    // Both --port options go to one process, which reads both simulators. The URL carries the root
    // "lab" and --site adds the next level, which gives topics such as
    // lab/ship/optode/4821-501/data.
    const Outcome r = kelcli({"--port", first->devicePath(), "--port", second->devicePath(), "monitor", "--seconds",
                              "3", "--mqtt", b.broker.url(QStringLiteral("lab")), "--site", "ship"},
                             30000);
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();

    // What the program printed is what the broker got, reading for reading.
    QMap<QString, int> printed;
    // Counts the readings kelcli reported for each serial. These counts are the totals that the
    // broker's messages must reach below.
    for (const QJsonObject& e : r.events("NewMeasAvailable"))
        ++printed[e.value("serial").toString()];
    ASSERT_EQ(printed.keys(), (QStringList{"501", "502"})) << r.describe().toStdString();
    const QList<QJsonObject> publishing = r.events("Publishing");
    ASSERT_FALSE(publishing.isEmpty()) << r.describe().toStdString();
    EXPECT_TRUE(std::any_of(publishing.begin(), publishing.end(),
                            [](const QJsonObject& e) { return e.value("state") == "connected"; }));
    EXPECT_TRUE(r.err.contains("MQTT: ")) << "connection changes reach stderr too";

    for (const QByteArray serial : {"501", "502"}) {
        SCOPED_TRACE(serial.toStdString());
        const QByteArray data = "lab/ship/optode/4821-" + serial + "/data";
        const int n = printed.value(QString::fromLatin1(serial));
        // Delivery to the subscriber can lag behind kelcli's exit, so this waits up to 30 s until
        // the data topic holds at least as many messages as kelcli printed.
        ASSERT_TRUE(live.waitFor([&](const QList<Message>&) { return live.messagesOn(data).size() >= n; }, 30000))
            << live.messagesOn(data).size() << " of " << n;
        const QList<Message> got = live.messagesOn(data);
        // The set drops repeated seq values. A size of n with a first value of 1 and a last value
        // of n means the values are exactly 1..n. For example, n = 30 needs 30 distinct values
        // from 1 to 30, so none can be missing or repeated.
        std::set<long long> seqs;
        for (const Message& m : got) {
            const QJsonObject o = json(m.payload);
            EXPECT_EQ(o.value("serial"), QString::fromLatin1(serial));
            EXPECT_EQ(o.value("model"), "4821");
            EXPECT_TRUE(o.value("o2_concentration").isDouble() && o.value("air_saturation").isDouble()
                        && o.value("temperature").isDouble())
                << m.payload.toStdString();
            EXPECT_TRUE(o.value("time").toString().endsWith('Z')) << m.payload.toStdString();
            seqs.insert(seqOf(m.payload));
        }
        EXPECT_EQ(int(seqs.size()), n);
        EXPECT_EQ(*seqs.begin(), 1);
        EXPECT_EQ(*seqs.rbegin(), n);
    }

    // A clean end says offline once, after the last reading was confirmed.
    const QByteArray hostStatus = hostTopic("lab", "ship");
    // First waits until the latest host state reads offline. Then every message on the topic is
    // counted, to show that offline was sent once and not again.
    ASSERT_TRUE(live.waitFor([&](const QList<Message>&) {
        const QList<Message> s = live.messagesOn(hostStatus);
        return !s.isEmpty() && json(s.last().payload).value("state") == "offline";
    }, 30000));
    int offline = 0;
    for (const Message& m : live.messagesOn(hostStatus))
        offline += json(m.payload).value("state") == "offline";
    EXPECT_EQ(offline, 1);
    // The stderr text about readings that had not reached the broker must be absent after a clean
    // run.
    EXPECT_FALSE(r.err.contains("had not reached the broker")) << r.describe().toStdString();

    // A subscriber that comes after the run finds what the broker kept.
    Subscriber late(b.broker, QStringLiteral("lab/#"), QStringLiteral("late"));
    ASSERT_TRUE(late.waitSubscribed());
    const QByteArray host = hostTopic("lab", "ship");
    // Five retained messages are expected: the host status, plus meta and status for each of the
    // two sensors. Data is not retained, so it adds nothing to this count.
    ASSERT_TRUE(late.waitFor(
        [&](const QList<Message>& m) { return m.size() >= 5; }, 30000));
    ASSERT_EQ(late.messagesOn(host).size(), 1);
    EXPECT_EQ(json(late.messagesOn(host).first().payload).value("state"), "offline");
    for (const QByteArray serial : {"501", "502"}) {
        const QByteArray sensor = "lab/ship/optode/4821-" + serial;
        ASSERT_EQ(late.messagesOn(sensor + "/meta").size(), 1) << serial.toStdString();
        const QJsonObject meta = json(late.messagesOn(sensor + "/meta").first().payload);
        EXPECT_EQ(meta.value("serial"), QString::fromLatin1(serial));
        EXPECT_TRUE(meta.value("interval_s").isDouble()) << "the sensor told its interval at contact";
        ASSERT_EQ(late.messagesOn(sensor + "/status").size(), 1);
        EXPECT_EQ(json(late.messagesOn(sensor + "/status").first().payload).value("state"), "stopped");
        EXPECT_TRUE(late.messagesOn(sensor + "/data").isEmpty()) << "readings are not retained";
    }
}

TEST(KelcliPublishing, OneProcessPerPortKeepsEachItsOwnSession)
{
    // kelcli@.service runs one process per port on the same host and site:
    // with one client id the broker would hand the session back and forth.
    Broker b;
    ASSERT_TRUE(b.started);
    auto first = fastSimulator("601");
    auto second = fastSimulator("602");
    const QStringList common{"monitor", "--seconds", "3", "--mqtt", b.broker.url(QStringLiteral("lab")), "--site",
                             "bench"};
    // Two separate processes use the same host, root and site but different ports. Each one is
    // checked for its own session.
    QProcess a, c;
    a.start(kelcliPath(), QStringList{"--port", first->devicePath()} + common);
    c.start(kelcliPath(), QStringList{"--port", second->devicePath()} + common);
    ASSERT_TRUE(a.waitForStarted(30000) && c.waitForStarted(30000));
    for (QProcess* p : {&a, &c}) {
        const Outcome r = finish(*p, 30000);
        ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
        int connects = 0;
        for (const QJsonObject& e : r.events("Publishing"))
            connects += e.value("state") == "connected";
        // Each process must report exactly one connected event. Under MQTT, a second client with
        // the same id takes over the session, and any reconnect that follows would show up here as
        // a further connected event.
        EXPECT_EQ(connects, 1) << r.describe().toStdString();
    }
}

TEST(KelcliPublishing, TheSiteTheRootAndAnOddSerialReachTheBrokerAsTheUserWroteThem)
{
    // The site and the root as UTF-8 (not read as Latin-1 and encoded
    // again), and a sensor whose serial cannot name a file or a topic as it
    // stands published under its escaped name, which is told once.
    Broker b;
    ASSERT_TRUE(b.started);
    // The root and the site are built from UTF-8 bytes. If either were read as Latin-1 and encoded
    // again, the topic bytes would change and no longer match the subscription filter.
    const QString root = QString::fromUtf8("w\xc3\xa4rme"), site = QString::fromUtf8("s\xc3\xbc" "d");
    Subscriber live(b.broker, root + "/#", QStringLiteral("utf8"));
    ASSERT_TRUE(live.waitSubscribed());
    // The serial holds '/', which is the MQTT level separator and cannot appear in a file name,
    // and '#', which is the MQTT multi-level wildcard.
    auto sim = fastSimulator("s\xc3\xbc" "d/#1");
    QTemporaryDir logs;
    const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "2", "--mqtt", b.broker.url(root),
                              "--site", site, "--log-dir", logs.path()},
                             30000);
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // The escaped name is the model, a dash, and the serial percent-encoded byte by byte. So '/'
    // becomes %2F, '#' becomes %23, and the non-ASCII bytes keep their own hex values.
    const QByteArray name = "4821-s%C3%BCd%2F%231";
    const QByteArray data = "w\xc3\xa4rme/s\xc3\xbc" "d/optode/" + name + "/data";
    const int n = int(r.events("NewMeasAvailable").size());
    ASSERT_GT(n, 0) << r.describe().toStdString();
    ASSERT_TRUE(live.waitFor([&](const QList<Message>&) { return live.messagesOn(data).size() >= n; }, 30000))
        << live.log().toStdString() << r.describe().toStdString();
    // The payload still carries the serial as the sensor gave it. Only the topic uses the escaped
    // name.
    EXPECT_EQ(json(live.messagesOn(data).first().payload).value("serial").toString(), QString::fromUtf8("s\xc3\xbc" "d/#1"));
    // The escaped name is reported once, both on stderr and as a SensorNamed event, and not once
    // per reading.
    EXPECT_EQ(r.err.count("goes by " + name), 1) << r.describe().toStdString();
    const QList<QJsonObject> named = r.events("SensorNamed");
    ASSERT_EQ(named.size(), 1) << r.describe().toStdString();
    EXPECT_EQ(named[0].value("name").toString(), QString::fromLatin1(name));
    // The one file in --log-dir must be named with the escaped name followed by '-', so the same
    // escaping also names the file.
    const QStringList files = QDir(logs.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QString::fromLatin1(name) + '-')) << files[0].toStdString();
}

TEST(KelcliPublishing, ABrokerThatRefusesTheReadingsEndsTheRunWithOne)
{
    // The broker takes the connection and the host's state but its access
    // list refuses the readings: the run is not a success.
    Broker b;
    ASSERT_TRUE(b.started);
    // The broker is stopped, given an access list and started again, so the list is in place
    // before kelcli connects.
    b.broker.stop();
    // Write access is granted only for the host status and for each sensor's meta and status under
    // the root acl. No rule matches .../data, so every reading is refused.
    b.broker.setAcl("topic write acl/+/+/status\ntopic write acl/+/optode/+/meta\ntopic write acl/+/optode/+/status\n");
    QString error;
    ASSERT_TRUE(b.broker.start(&error)) << error.toStdString();
    auto sim = fastSimulator("801");
    const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "2", "--mqtt",
                              b.broker.url(QStringLiteral("acl")), "--site", "ship"},
                             30000);
    // Exit code 1 is expected even though the connection and the state messages went through.
    EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("MQTT: the broker refused ") && r.err.contains("Not authorized"))
        << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("reading(s) in this run")) << r.describe().toStdString();
    bool counted = false;
    for (const QJsonObject& e : r.events("Publishing"))
        counted = counted || e.value("refused").toInt() > 0;
    EXPECT_TRUE(counted) << r.describe().toStdString();
}

TEST(KelcliPublishing, AKilledHostReadsOffline)
{
    Broker b;
    ASSERT_TRUE(b.started);
    Subscriber watch(b.broker, QStringLiteral("obs/#"), QStringLiteral("watch"));
    ASSERT_TRUE(watch.waitSubscribed());
    auto sim = fastSimulator("777");
    QProcess p;
    // There is no --seconds option, so the run goes on until it is killed.
    p.start(kelcliPath(), {"--port", sim->devicePath(), "monitor", "--mqtt", b.broker.url(QStringLiteral("obs")),
                           "--site", "tank"});
    ASSERT_TRUE(p.waitForStarted(30000));
    const QByteArray host = hostTopic("obs", "tank");
    const QByteArray data = "obs/tank/optode/4821-777/data";
    // The first reading on the data topic shows the run is publishing. By then the host state must
    // already read online.
    ASSERT_TRUE(watch.waitFor([&](const QList<Message>&) { return !watch.messagesOn(data).isEmpty(); }, 30000))
        << p.readAllStandardError().toStdString();
    ASSERT_FALSE(watch.messagesOn(host).isEmpty());
    EXPECT_EQ(json(watch.messagesOn(host).last().payload).value("state"), "online");

    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(30000);
    ASSERT_TRUE(watch.waitFor(
        [&](const QList<Message>&) {
            const QList<Message> states = watch.messagesOn(host);
            // states is not empty, because the check above found host messages and the list only
            // grows.
            return json(states.last().payload).value("state") == "offline";
        },
        30000))
        << "the broker sends the Last Will when the connection dies without a word";
}

TEST(KelcliPublishing, SettingsThatCannotWorkEndTheRunBeforeAnyPortOpens)
{
    QTemporaryDir dir;
    const QString open = dir.filePath(QStringLiteral("creds"));
    {
        QFile f(open);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("user:secret\n");
        // Permissions 604, readable by others, must be refused with advice to use chmod 600.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    const QString groupReadable = dir.filePath(QStringLiteral("creds640"));
    ASSERT_TRUE(QFile::copy(open, groupReadable));
    // Permissions 640, readable by the group, must be refused in the same way.
    QFile::setPermissions(groupReadable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString notPem = dir.filePath(QStringLiteral("ca.der"));
    {
        QFile f(notPem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes are not PEM text, so the CA check must fail on content and not on a missing
        // file.
        f.write("\x30\x82\x01\x0a not a PEM certificate");
    }
    struct Case {
        QStringList extra;
        const char* says;
    };
    // Each case pairs extra arguments with text that stderr must contain. Port 1 on loopback is
    // never dialled, because each check must fail before any connection is made.
    const Case cases[] = {
        {{"--mqtt", "mqtt://127.0.0.1:1/lab", "--mqtt-credentials", open}, "chmod 600"},
        {{"--mqtt", "mqtt://127.0.0.1:1/lab", "--mqtt-credentials", groupReadable}, "chmod 600"},
        {{"--mqtt", "mqtts://127.0.0.1:1/lab", "--mqtt-ca", dir.filePath(QStringLiteral("missing.pem"))},
         "missing.pem"},
        {{"--mqtt", "mqtts://127.0.0.1:1/lab", "--mqtt-ca", notPem}, "holds no PEM certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // --simulate stands in for a real port. An empty StringSent list shows that the settings
        // check ended the run before anything was sent to a sensor.
        const Outcome r = kelcli(QStringList{"--simulate", "monitor", "--seconds", "5"} + c.extra, 15000);
        EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.describe().toStdString();
        EXPECT_TRUE(r.events("StringSent").isEmpty()) << "nothing went to a sensor";
    }
}
