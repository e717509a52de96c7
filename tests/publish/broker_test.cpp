// The publisher against a real Mosquitto on loopback: readings of two
// sensors in order, retained state for late subscribers, nothing lost when
// the broker restarts, the queue's bound while it is away, and the Last Will
// when a host dies without a word.

#include "publish/MqttPublisher.h"
#include "tests/publish/MosquittoBroker.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/QtTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimer>

#include <csignal>
#include <set>

using namespace kel::publish;
using namespace kel::test;

namespace {

// Two sensors of one model, told apart by serial. Their topics use model-serial, such as 4821-100
// in data1_.
const SensorIdentity kFirst{"/dev/ttyUSB0", "4821", "100"};
const SensorIdentity kSecond{"/dev/ttyUSB1", "4821", "200"};

// The seq of each message in arrival order, or -1 where a payload has none. Tests compare the
// result with range() to check order and gaps.
QList<long long> seqs(const QList<Message>& messages)
{
    QList<long long> out;
    for (const Message& m : messages)
        out << seqOf(m.payload);
    return out;
}

// Inclusive at both ends: range(8, 12) is 8, 9, 10, 11, 12. Empty when from > to.
QList<long long> range(long long from, long long to)
{
    QList<long long> out;
    for (long long i = from; i <= to; ++i)
        out << i;
    return out;
}

// Sorted and without duplicates, so a reading delivered twice counts once.
std::set<long long> distinct(const QList<long long>& values)
{
    return {values.begin(), values.end()};
}

QJsonObject json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Every test starts with a running broker on a freshly picked port, and broker_ stops it when the
// fixture is destroyed. Tests that need TLS or an access list stop it, change it, and start it
// again.
class Broker : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    }

    // Root kt with site lab and host bench, so topics start with kt/lab/. The dereference relies
    // on parseBrokerUrl accepting the broker's own url.
    PublisherSettings settings(std::size_t queueLimit = 10000)
    {
        PublisherSettings s;
        s.broker = *parseBrokerUrl(broker_.url("kt"), nullptr);
        s.site = "lab";
        s.host = "bench";
        s.queueLimit = queueLimit;
        // Short waits so a restarted broker is found again in a moment.
        s.firstRetry = std::chrono::milliseconds(100);
        s.lastRetry = std::chrono::milliseconds(400);
        return s;
    }

    // Pumps the event loop while waiting, since the publisher only makes progress through it.
    static bool connected(MqttPublisher& p, int timeoutMs = 20000)
    {
        return pumpUntil([&] { return p.state() == MqttPublisher::State::Connected; }, timeoutMs);
    }

    // Calls `told` with the text of every wait before the next attempt.
    static void whenWaiting(MqttPublisher& p, const std::function<void(const QString&)>& told)
    {
        QObject::connect(&p, &MqttPublisher::stateChanged, [told](MqttPublisher::State state, const QString& text) {
            if (state == MqttPublisher::State::Waiting)
                told(text);
        });
    }

    // The first Reading field, sent as o2_concentration, is base, base+1, and so on. With count 1
    // and base i, the i-th call carries the value i.
    static void feed(MqttPublisher& p, const SensorIdentity& sensor, int count, float base = 200.0f)
    {
        for (int i = 0; i < count; ++i)
            p.sensorReading(sensor, Reading{base + float(i), 95.0f, 12.0f}, QDateTime::currentDateTimeUtc());
    }

    MosquittoBroker broker_;
    // Root kt, site lab, then model 4821 and serial 100.
    const QByteArray data1_ = "kt/lab/optode/4821-100/data";
    const QByteArray data2_ = "kt/lab/optode/4821-200/data";
};

}  // namespace

TEST_F(Broker, ReadingsOfTwoSensorsArriveInOrderAndAHostThatStopsSaysOffline)
{
    // Subscribed before the publisher starts, so no reading is missed. kt/# also catches the host
    // status.
    Subscriber sub(broker_, "kt/#", "sub-order");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    {
        // Inside a block so that the publisher is destroyed before the offline check below.
        MqttPublisher publisher(settings());
        int states = 0;
        QObject::connect(&publisher, &MqttPublisher::stateChanged, [&] { ++states; });
        QString error;
        ASSERT_TRUE(publisher.start(&error)) << error.toStdString();
        // Both sensors are announced before the connection exists. Each sensor's seq starts at 1.
        publisher.sensorIdentified(kFirst, 1);
        publisher.sensorIdentified(kSecond, 1);
        ASSERT_TRUE(connected(publisher)) << publisher.stateText().toStdString();
        EXPECT_GE(states, 2);  // connecting, connected
        EXPECT_TRUE(publisher.stateText().contains(broker_.url("kt"))) << publisher.stateText().toStdString();
        // Readings of both sensors are interleaved; each sensor's own sequence must still arrive
        // as 1 to 50.
        for (int i = 0; i < 50; ++i) {
            feed(publisher, kFirst, 1, float(i));
            feed(publisher, kSecond, 1, float(i));
        }
        ASSERT_TRUE(sub.waitFor([&](const QList<Message>&) {
            return sub.messagesOn(data1_).size() >= 50 && sub.messagesOn(data2_).size() >= 50;
        }, 30000)) << sub.log().toStdString();
        EXPECT_EQ(seqs(sub.messagesOn(data1_)), range(1, 50));
        EXPECT_EQ(seqs(sub.messagesOn(data2_)), range(1, 50));
        const QJsonObject last = json(sub.messagesOn(data2_).last().payload);
        EXPECT_EQ(last["serial"].toString(), "200");
        EXPECT_EQ(last["model"].toString(), "4821");
        // The last reading of kSecond was fed with base 49, so its value is 49.0.
        EXPECT_EQ(last["o2_concentration"].toDouble(), 49.0);
        // Nothing left in flight means the broker acknowledged every QoS 1 publish.
        EXPECT_TRUE(pumpUntil([&] { return publisher.inflightCount() == 0; }, 20000));  // every one confirmed
        const QList<Message> online = sub.messagesOn("kt/lab/bench/status");
        ASSERT_FALSE(online.isEmpty());
        EXPECT_EQ(online.last().payload, "{\"state\":\"online\"}");
    }
    // A publisher that is shut down says so before it goes.
    EXPECT_TRUE(sub.waitFor([&](const QList<Message>&) {
        const QList<Message> s = sub.messagesOn("kt/lab/bench/status");
        return !s.isEmpty() && s.last().payload == "{\"state\":\"offline\"}";
    }, 20000));
}

TEST_F(Broker, LateSubscriberSeesRetainedHostStateMetaAndSensorState)
{
    // Identity and port-lost are given before start(), and no-data after connecting, so both paths
    // must end up retained.
    MqttPublisher publisher(settings());
    publisher.sensorIdentified(kFirst, 2);
    publisher.sensorIdentified(kSecond, 10);
    publisher.sensorStateChanged(kSecond, SensorState::PortLost);
    ASSERT_TRUE(publisher.start(nullptr));
    ASSERT_TRUE(connected(publisher));
    publisher.sensorStateChanged(kFirst, SensorState::NoData);  // said while connected
    feed(publisher, kFirst, 3);
    // Everything is sent and acknowledged before the late subscriber connects, so it can only see
    // these as retained messages.
    ASSERT_TRUE(pumpUntil([&] { return publisher.queuedCount() == 0 && publisher.inflightCount() == 0; }, 20000));

    Subscriber late(broker_, "kt/#", "sub-late");
    const QByteArray meta2 = "kt/lab/optode/4821-200/meta";
    // Five retained messages are expected: the host status, plus meta and status for each of the
    // two sensors.
    ASSERT_TRUE(late.waitFor([&](const QList<Message>& all) { return all.size() >= 5; }, 20000))
        << late.log().toStdString();
    // A short extra wait so that a duplicate or a stray reading shows up before the counts are
    // checked.
    pumpFor(200);
    EXPECT_TRUE(late.messagesOn(data1_).isEmpty());  // readings are not retained
    ASSERT_EQ(late.messagesOn("kt/lab/bench/status").size(), 1);
    EXPECT_EQ(late.messagesOn("kt/lab/bench/status")[0].payload, "{\"state\":\"online\"}");
    ASSERT_EQ(late.messagesOn(meta2).size(), 1);
    const QJsonObject meta = json(late.messagesOn(meta2)[0].payload);
    EXPECT_EQ(meta["serial"].toString(), "200");
    EXPECT_EQ(meta["interval_s"].toInt(), 10);
    ASSERT_EQ(late.messagesOn("kt/lab/optode/4821-200/status").size(), 1);
    EXPECT_EQ(late.messagesOn("kt/lab/optode/4821-200/status")[0].payload, "{\"state\":\"port-lost\"}");
    ASSERT_EQ(late.messagesOn("kt/lab/optode/4821-100/status").size(), 1);
    EXPECT_EQ(late.messagesOn("kt/lab/optode/4821-100/status")[0].payload, "{\"state\":\"no-data\"}");
}

TEST_F(Broker, EveryReadingArrivesAcrossABrokerRestart)
{
    // Data topics only, so every message counted is a reading.
    Subscriber sub(broker_, "kt/+/optode/+/data", "sub-restart");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    MqttPublisher publisher(settings());
    ASSERT_TRUE(publisher.start(nullptr));
    publisher.sensorIdentified(kFirst, 1);
    ASSERT_TRUE(connected(publisher));
    feed(publisher, kFirst, 10);
    ASSERT_TRUE(sub.waitFor([&](const QList<Message>& all) { return all.size() >= 10; }, 20000));

    // Readings go on while the broker is away, and some while it stops.
    feed(publisher, kFirst, 5);
    // Readings 11 to 15 go in before the stop, and 16 to 20 after it, before the publisher notices
    // the broker is gone.
    broker_.stop();
    feed(publisher, kFirst, 5);
    ASSERT_TRUE(pumpUntil([&] { return publisher.state() == MqttPublisher::State::Waiting; }, 20000));
    // Ten readings 150 ms apart, spread over several retry waits of 100 to 400 ms.
    for (int i = 0; i < 10; ++i) {
        feed(publisher, kFirst, 1);
        pumpFor(150);
    }
    QString error;
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    // Ten more right after the restart, possibly before the publisher reconnects: 40 in all.
    feed(publisher, kFirst, 10);
    ASSERT_TRUE(connected(publisher)) << publisher.stateText().toStdString();

    // Compared as sets, because QoS 1 across a reconnect may deliver a reading twice. Each of 1 to
    // 40 must be there at least once.
    const bool complete = sub.waitFor([&](const QList<Message>& got) { return distinct(seqs(got)).size() >= 40; }, 20000);
    const QList<long long> got = seqs(sub.messages());
    EXPECT_TRUE(complete) << "received " << distinct(got).size() << " of 40\n" << sub.log().toStdString();
    EXPECT_EQ(distinct(got), distinct(range(1, 40)));
    // The default queue of 10000 holds everything, so nothing is dropped.
    EXPECT_EQ(publisher.droppedCount(), 0u);
}

TEST_F(Broker, AFullQueueDropsTheOldestCountsThemAndSendsTheNewest)
{
    Subscriber sub(broker_, "kt/#", "sub-bound");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    // The subscriber's persistent session exists before the stop, so after the restart it gets
    // what is published even if it reconnects later than the publisher.
    broker_.stop();

    // Queue of 5: twelve readings with no broker keep seqs 8 to 12 and drop the oldest seven.
    MqttPublisher publisher(settings(5));
    QList<quint64> dropped;
    QObject::connect(&publisher, &MqttPublisher::readingsDropped, [&](quint64 total) { dropped << total; });
    ASSERT_TRUE(publisher.start(nullptr));
    publisher.sensorIdentified(kFirst, 1);
    feed(publisher, kFirst, 12);
    EXPECT_EQ(publisher.droppedCount(), 7u);
    EXPECT_EQ(publisher.queuedCount(), 5u);
    // The signal is awaited by pumping the event loop; its last value is the running total of 7.
    ASSERT_TRUE(pumpUntil([&] { return !dropped.isEmpty(); }, 20000));
    EXPECT_EQ(dropped.last(), 7u);

    QString error;
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    ASSERT_TRUE(connected(publisher));
    // The states said on connecting may reach the subscriber after the readings.
    ASSERT_TRUE(sub.waitFor([&](const QList<Message>&) {
        return sub.messagesOn(data1_).size() >= 5 && !sub.messagesOn("kt/lab/optode/4821-100/status").isEmpty()
            && !sub.messagesOn("kt/lab/bench/status").isEmpty();
    }, 30000)) << sub.log().toStdString();
    pumpFor(200);  // anything further the broker sends shows up too
    EXPECT_EQ(seqs(sub.messagesOn(data1_)), range(8, 12));
    const QList<Message> sensorStatus = sub.messagesOn("kt/lab/optode/4821-100/status");
    ASSERT_FALSE(sensorStatus.isEmpty());
    // After reconnecting, both status payloads carry the dropped total.
    EXPECT_EQ(sensorStatus.last().payload, "{\"state\":\"online\",\"dropped\":7}");
    const QList<Message> hostStatus = sub.messagesOn("kt/lab/bench/status");
    ASSERT_FALSE(hostStatus.isEmpty());
    EXPECT_EQ(hostStatus.last().payload, "{\"state\":\"online\",\"dropped\":7}");
}

TEST_F(Broker, AnOverlongSerialIsStillOneSensor)
{
    // Topic levels keep at most kMaxSegment bytes of a serial: the sensor is
    // found again by what was kept, not made anew for every reading.
    broker_.stop();
    PublisherSettings s = settings();
    // Only one sensor is allowed, so three queued and none dropped show that every reading found
    // the same sensor.
    s.maxSensors = 1;
    MqttPublisher publisher(s);
    ASSERT_TRUE(publisher.start(nullptr));
    // A serial 40 bytes longer than kMaxSegment, so it is cut for the topic level.
    const SensorIdentity chatty{"/dev/ttyUSB0", "4821", QByteArray(kMaxSegment + 40, '7')};
    publisher.sensorIdentified(chatty, 1);
    feed(publisher, chatty, 3);
    EXPECT_EQ(publisher.droppedCount(), 0u);
    EXPECT_EQ(publisher.queuedCount(), 3u);
}

TEST_F(Broker, AKilledHostIsReportedOfflineByItsLastWill)
{
    QProcess host;
    endWithTheTest(host);
    // The host program named by KEL_PUBLISH_HOST runs as its own process, with the broker url,
    // site lab and host doomed, so it can be killed outright.
    host.start(QStringLiteral(KEL_PUBLISH_HOST), {broker_.url("kt"), "lab", "doomed"});
    ASSERT_TRUE(host.waitForStarted(30000));
    QByteArray out;
    // Standard output is collected until it reports "connected ".
    ASSERT_TRUE(pumpUntil([&] {
        out += host.readAllStandardOutput();
        return out.contains("connected ");
    }, 30000)) << out.toStdString() << host.readAllStandardError().toStdString();

    const QByteArray status = "kt/lab/doomed/status";
    // The watcher subscribes after the host is online, so the retained online status is among the
    // first things it sees.
    Subscriber watcher(broker_, "kt/lab/doomed/#", "sub-will");
    ASSERT_TRUE(watcher.waitFor([&](const QList<Message>&) {
        const QList<Message> s = watcher.messagesOn(status);
        return !s.isEmpty() && s.last().payload == "{\"state\":\"online\"}";
    }, 20000)) << watcher.log().toStdString();

    ::kill(pid_t(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished(30000));
    // SIGKILL gave the host no chance to say offline itself, so the offline status can only come
    // from the Last Will the broker publishes when the connection drops.
    ASSERT_TRUE(watcher.waitFor([&](const QList<Message>&) {
        const QList<Message> s = watcher.messagesOn(status);
        return s.last().payload == "{\"state\":\"offline\"}";
    }, 20000)) << watcher.log().toStdString();

    // And it stays so for whoever looks later.
    Subscriber late(broker_, "kt/lab/doomed/status", "sub-will-late");
    // A fresh subscriber gets the retained status, which the will replaced with offline.
    ASSERT_TRUE(late.waitFor([&](const QList<Message>& all) { return !all.isEmpty(); }, 20000));
    EXPECT_EQ(late.messages().last().payload, "{\"state\":\"offline\"}");
}

TEST_F(Broker, MqttsWithTheSitesCaFileAndOnlyWithIt)
{
    // TLS is set up while the broker is stopped, so the next start() writes the second listener
    // into the configuration.
    broker_.stop();
    QString error;
    ASSERT_TRUE(broker_.enableTls(&error)) << error.toStdString();
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    Subscriber sub(broker_, "kt/#", "sub-tls");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    // The TLS listener's own port, with the same root.
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1/kt").arg(broker_.tlsPort());

    PublisherSettings s = settings();
    s.broker = *parseBrokerUrl(url, nullptr);
    // The CA that signed the broker's certificate.
    s.caFile = broker_.caFile();
    MqttPublisher publisher(s);
    ASSERT_TRUE(publisher.start(&error)) << error.toStdString();
    publisher.sensorIdentified(kFirst, 1);
    ASSERT_TRUE(connected(publisher)) << publisher.stateText().toStdString();
    feed(publisher, kFirst, 3);
    ASSERT_TRUE(sub.waitFor([&](const QList<Message>&) { return sub.messagesOn(data1_).size() >= 3; }, 20000));
    EXPECT_EQ(seqs(sub.messagesOn(data1_)), range(1, 3));

    // A broker whose certificate the CA file does not vouch for is not talked to.
    s.caFile = broker_.otherCaFile();
    // A second client id, since two connections with one id would push each other off the broker.
    s.clientId = "kel-other";
    MqttPublisher doubtful(s);
    ASSERT_TRUE(doubtful.start(&error)) << error.toStdString();
    EXPECT_TRUE(pumpUntil([&] { return doubtful.state() == MqttPublisher::State::Waiting; }, 20000))
        << doubtful.stateText().toStdString();
    // Checks that it stays unconnected for a while after its first failure.
    pumpFor(500);
    EXPECT_NE(doubtful.state(), MqttPublisher::State::Connected);

    // A CA file that is not there is the host's error, said at once.
    s.caFile = broker_.folder() + "/missing.crt";
    // start() itself fails and names the file, rather than entering the retry loop.
    MqttPublisher missing(s);
    EXPECT_FALSE(missing.start(&error));
    EXPECT_TRUE(error.contains("missing.crt")) << error.toStdString();
}

TEST_F(Broker, RetriesBackOffDoublingToTheirCapAndStartAgainAfterAConnect)
{
    broker_.stop();
    QStringList waits;
    MqttPublisher publisher(settings());  // 100 ms doubling to 400 ms
    // section keeps what follows "retrying in ", for example "0.2 s." from a text ending "retrying
    // in 0.2 s.".
    whenWaiting(publisher, [&](const QString& text) { waits << text.section(QStringLiteral("retrying in "), 1); });
    ASSERT_TRUE(publisher.start(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return waits.size() >= 5; }, 20000));
    // Waits of 100 and 200 ms, then capped at 400.
    EXPECT_EQ(waits.mid(0, 5), (QStringList{"0.1 s.", "0.2 s.", "0.4 s.", "0.4 s.", "0.4 s."}));

    QString error;
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    ASSERT_TRUE(connected(publisher));
    // After a successful connection the backoff starts again at 100 ms.
    waits.clear();
    broker_.stop();
    ASSERT_TRUE(pumpUntil([&] { return waits.size() >= 2; }, 20000));
    EXPECT_EQ(waits.mid(0, 2), (QStringList{"0.1 s.", "0.2 s."}));
}

// A resolver with fixed answers, given later through the event loop as a
// real one gives them.
Resolver answering(QMap<QString, QList<QHostAddress>> table, int* asked = nullptr)
{
    // The table is copied into the returned function. asked, if given, counts calls and must
    // outlive the resolver. An unknown name gives no addresses and the error "Host not found".
    // done runs from a zero-delay timer on context, so it is never called inside the resolver call
    // itself.
    return [table, asked](const QString& name, QObject* context, std::function<void(const Resolution&)> done) {
        if (asked)
            ++*asked;
        Resolution r;
        r.addresses = table.value(name);
        if (r.addresses.isEmpty())
            r.error = QStringLiteral("Host not found");
        QTimer::singleShot(0, context, [r, done] { done(r); });
    };
}

TEST_F(Broker, EveryAddressOfANameIsTriedInOrderBeforeTheWait)
{
    // The first addresses are not served (a broker on 127.0.0.1 only, and a
    // name whose IPv6 address comes first): the last one is.
    const QList<QHostAddress> addresses{QHostAddress("::1"), QHostAddress("127.0.0.2"), QHostAddress("127.0.0.1")};
    // Counts how often the publisher asks the resolver.
    int asked = 0;
    PublisherSettings byName = settings();
    byName.broker.host = "broker.kel.test";
    byName.resolver = answering({{"broker.kel.test", addresses}}, &asked);
    MqttPublisher publisher(byName);
    QStringList waits;
    whenWaiting(publisher, [&](const QString& text) { waits << text; });
    ASSERT_TRUE(publisher.start(nullptr));
    // Right after start() the state is still Connecting, because the resolver answers only on a
    // later turn of the event loop.
    EXPECT_EQ(publisher.state(), MqttPublisher::State::Connecting) << "the answer comes later, through the event loop";
    ASSERT_TRUE(connected(publisher)) << publisher.stateText().toStdString();
    EXPECT_TRUE(waits.isEmpty()) << waits.join('\n').toStdString();
    EXPECT_EQ(asked, 1);

    // None served: one wait per round, telling what each address said.
    broker_.stop();
    // At least two waits, so that the last one checked is a whole round over all three addresses
    // after the stop.
    ASSERT_TRUE(pumpUntil([&] { return waits.size() >= 2; }, 30000));
    const QString& round = waits.last();
    EXPECT_TRUE(round.startsWith("Cannot reach the broker at mqtt://broker.kel.test:")) << round.toStdString();
    for (const char* address : {"::1: ", "127.0.0.2: ", "127.0.0.1: "})
        EXPECT_TRUE(round.contains(address)) << address << " in " << round.toStdString();
    EXPECT_GE(asked, 2) << "every round asks the resolver again";

    // A name the resolver does not know is a broker not found yet: retried.
    PublisherSettings unknown = byName;
    unknown.broker.host = "elsewhere.kel.test";
    // Its own client id, so it does not push the first publisher off the broker.
    unknown.clientId = "kel-unknown";
    MqttPublisher lost(unknown);
    QString text;
    whenWaiting(lost, [&](const QString& t) { text = t; });
    ASSERT_TRUE(lost.start(nullptr));
    ASSERT_TRUE(pumpUntil([&] { return !text.isEmpty(); }, 20000));
    EXPECT_TRUE(text.startsWith("Cannot find the broker elsewhere.kel.test (Host not found)")) << text.toStdString();
}

TEST_F(Broker, TlsChecksTheBrokersNameNotTheAddressItWasReachedAt)
{
    broker_.stop();
    QString error;
    ASSERT_TRUE(broker_.enableTls(&error)) << error.toStdString();
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    const auto loopback = QList<QHostAddress>{QHostAddress("127.0.0.1")};
    // Both names lead to the broker; its certificate names 127.0.0.1 and
    // only the first of them.
    const Resolver resolver = answering({{kTlsName, loopback}, {"impostor.kel.test", loopback}});
    // mqtts to the given name on the TLS port, with the test CA and the shared resolver; each
    // publisher gets its own client id.
    auto tlsSettings = [&](const QString& name, const QByteArray& clientId) {
        PublisherSettings s = settings();
        s.broker = *parseBrokerUrl(QStringLiteral("mqtts://%1:%2/kt").arg(name).arg(broker_.tlsPort()), nullptr);
        s.caFile = broker_.caFile();
        s.resolver = resolver;
        s.clientId = clientId;
        return s;
    };
    MqttPublisher named(tlsSettings(kTlsName, "kel-named"));
    ASSERT_TRUE(named.start(&error)) << error.toStdString();
    EXPECT_TRUE(connected(named)) << named.stateText().toStdString();

    MqttPublisher impostor(tlsSettings("impostor.kel.test", "kel-impostor"));
    ASSERT_TRUE(impostor.start(&error)) << error.toStdString();
    ASSERT_TRUE(pumpUntil([&] { return impostor.state() == MqttPublisher::State::Waiting; }, 20000));
    EXPECT_TRUE(impostor.stateText().contains("certificate is not made out to impostor.kel.test"))
        << impostor.stateText().toStdString();
    // Checks that it stays unconnected for a while after the first failure.
    pumpFor(300);
    EXPECT_NE(impostor.state(), MqttPublisher::State::Connected);
}

TEST_F(Broker, ANameTheSystemRefusesIsRetriedNeverAHang)
{
    // One with an empty label: refused by the system's resolver before any
    // query leaves the machine; the tests talk to loopback only.
    PublisherSettings unknown = settings();
    unknown.broker.host = "broker..lab";
    MqttPublisher lost(unknown);
    QString text;
    whenWaiting(lost, [&](const QString& t) { text = t; });
    ASSERT_TRUE(lost.start(nullptr));
    // The system resolver's answer also arrives later, through the event loop.
    EXPECT_EQ(lost.state(), MqttPublisher::State::Connecting) << "the answer comes later, through the event loop";
    ASSERT_TRUE(pumpUntil([&] { return !text.isEmpty(); }, 30000));
    EXPECT_TRUE(text.startsWith("Cannot find the broker broker..lab")) << text.toStdString();
}

TEST_F(Broker, SensorsWhoseNamesLookAlikeKeepTheirOwnTopics)
{
    // 4821-1 with serial 23 and 4821 with serial 1-23 once shared 4821-1-23.
    const SensorIdentity dashInModel{"/dev/ttyUSB0", "4821-1", "23"};
    const SensorIdentity dashInSerial{"/dev/ttyUSB1", "4821", "1-23"};
    // A serial with a non-ASCII letter, a slash and a hash, which would otherwise split the topic
    // or act as a wildcard.
    const SensorIdentity odd{"/dev/ttyUSB2", "4821", "s\xc3\xbc" "d/#1"};
    Subscriber sub(broker_, "kt/lab/optode/+/data", "sub-names");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    MqttPublisher publisher(settings());
    ASSERT_TRUE(publisher.start(nullptr));
    ASSERT_TRUE(connected(publisher));
    feed(publisher, dashInModel, 2);
    feed(publisher, dashInSerial, 3);
    feed(publisher, odd, 1);
    ASSERT_TRUE(sub.waitFor([](const QList<Message>& all) { return all.size() >= 6; }, 20000)) << sub.log().toStdString();
    // A dash inside the model is escaped as %2D, so model 4821-1 with serial 23 gives 4821%2D1-23,
    // while model 4821 with serial 1-23 keeps 4821-1-23.
    EXPECT_EQ(sub.messagesOn("kt/lab/optode/4821%2D1-23/data").size(), 2);
    EXPECT_EQ(sub.messagesOn("kt/lab/optode/4821-1-23/data").size(), 3);
    // The UTF-8 bytes C3 BC, the slash and the hash are each escaped: s%C3%BCd%2F%231.
    const QList<Message> escaped = sub.messagesOn("kt/lab/optode/4821-s%C3%BCd%2F%231/data");
    ASSERT_EQ(escaped.size(), 1);
    EXPECT_EQ(json(escaped[0].payload)["serial"].toString(), QString::fromUtf8("s\xc3\xbc" "d/#1"))
        << "the payload keeps what the sensor says";
}

TEST_F(Broker, EveryRunIsToldSoSeqStartingAgainIsNoDuplicate)
{
    // A consumer that keeps (topic, run, seq) sees every reading of two runs
    // of the host once, though seq starts at 1 in each.
    Subscriber sub(broker_, "kt/lab/optode/+/data", "sub-runs");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    // Two publishers, one after the other, each with its own run and its seq starting at 1.
    QByteArray runs[2];
    for (QByteArray& run : runs) {
        MqttPublisher publisher(settings());
        run = publisher.run();
        ASSERT_TRUE(publisher.start(nullptr));
        ASSERT_TRUE(connected(publisher));
        feed(publisher, kFirst, 3);
        // Drained before the publisher is destroyed at the end of the iteration.
        ASSERT_TRUE(pumpUntil([&] { return publisher.queuedCount() == 0 && publisher.inflightCount() == 0; }, 20000));
    }
    EXPECT_NE(runs[0], runs[1]);
    ASSERT_TRUE(sub.waitFor([](const QList<Message>& all) { return all.size() >= 6; }, 20000)) << sub.log().toStdString();
    // Pairs of run and seq give six distinct keys, though the seqs repeat.
    std::set<std::pair<QByteArray, long long>> keys;
    for (const Message& m : sub.messagesOn(data1_))
        keys.insert({fieldOf(m.payload, "run"), seqOf(m.payload)});
    EXPECT_EQ(keys, (std::set<std::pair<QByteArray, long long>>{
                        {runs[0], 1}, {runs[0], 2}, {runs[0], 3}, {runs[1], 1}, {runs[1], 2}, {runs[1], 3}}));
}

TEST_F(Broker, AReadingTheBrokerRefusesIsCountedAndToldNotTakenForDelivered)
{
    // An access list that lets the host say its state and its sensors'
    // meta, but not their readings: a broker set up wrongly, as happens.
    broker_.stop();
    // Writes are allowed to the host status and to each sensor's meta and status, and not to data,
    // so every reading is refused.
    broker_.setAcl("topic write kt/lab/bench/status\n"
                   "topic write kt/lab/optode/+/meta\n"
                   "topic write kt/lab/optode/+/status\n");
    QString error;
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    PublisherSettings s = settings();
    // With noticeEvery at zero, the test can wait for a notice whose total is 4.
    s.noticeEvery = std::chrono::milliseconds(0);
    MqttPublisher publisher(s);
    QList<quint64> told;
    QString reason;
    QObject::connect(&publisher, &MqttPublisher::readingsRefused, [&](quint64 total, const QString& why) {
        told << total;
        reason = why;
    });
    ASSERT_TRUE(publisher.start(nullptr));
    publisher.sensorIdentified(kFirst, 1);
    ASSERT_TRUE(connected(publisher)) << publisher.stateText().toStdString();
    feed(publisher, kFirst, 4);
    ASSERT_TRUE(pumpUntil([&] { return !told.isEmpty() && told.last() == 4; }, 20000))
        << publisher.stateText().toStdString();
    EXPECT_EQ(publisher.refusedCount(), 4u);
    EXPECT_EQ(publisher.inflightCount(), 0u) << "a refused reading is not sent again and again";
    EXPECT_EQ(reason, "Not authorized");
    EXPECT_TRUE(publisher.stateText().contains("the broker refused 4 reading(s): Not authorized"))
        << publisher.stateText().toStdString();
}

TEST_F(Broker, ReadingsInFlightWhenTheBrokerDiesAreSentOnceInOrderOrCountedDropped)
{
    // The broker freezes with readings in flight and dies; more come while
    // it is away than the queue keeps. Each reading is then either delivered
    // (once, in order) or counted dropped -- never both, never neither.
    PublisherSettings s = settings(8);
    // The subscriber is back first: it subscribes within the retry's wait
    // even on a loaded machine.
    s.firstRetry = s.lastRetry = std::chrono::milliseconds(6000);
    MqttPublisher publisher(s);
    ASSERT_TRUE(publisher.start(nullptr));
    publisher.sensorIdentified(kFirst, 1);
    ASSERT_TRUE(connected(publisher));
    // Seqs 1 to 3 are confirmed before the pause.
    feed(publisher, kFirst, 3);
    ASSERT_TRUE(pumpUntil([&] { return publisher.inflightCount() == 0; }, 20000));
    // Frozen, the broker keeps its socket open, so the next three readings are sent and wait for
    // acknowledgements that never come.
    broker_.pause();
    feed(publisher, kFirst, 3);  // in flight, never confirmed
    pumpUntil([&] { return publisher.inflightCount() >= 3; }, 20000);
    EXPECT_EQ(publisher.inflightCount(), 3u);
    // The broker dies with seqs 4 to 6 unacknowledged, so the publisher must send them again or
    // count them as dropped.
    broker_.kill();
    ASSERT_TRUE(pumpUntil([&] { return publisher.state() == MqttPublisher::State::Waiting; }, 20000));
    // Seqs 4 to 6 back from flight plus the new 7 to 16 make 13. The queue keeps the newest eight
    // (9 to 16) and drops five.
    feed(publisher, kFirst, 10);  // 13 waiting for a queue of 8: 4..8 go
    EXPECT_EQ(publisher.droppedCount(), 5u);
    QString error;
    ASSERT_TRUE(broker_.start(&error)) << error.toStdString();
    // Subscribes after the restart but within the publisher's 6 s retry wait, so its session
    // exists before the readings are sent again.
    Subscriber sub(broker_, "kt/+/optode/+/data", "sub-flight");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    ASSERT_TRUE(connected(publisher, 30000)) << publisher.stateText().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return publisher.queuedCount() == 0 && publisher.inflightCount() == 0; }, 20000));
    ASSERT_TRUE(sub.waitFor([](const QList<Message>& all) { return all.size() >= 8; }, 20000));
    // A short extra wait so that a duplicate would show up before the comparison.
    pumpFor(300);
    EXPECT_EQ(seqs(sub.messages()), range(9, 16)) << "the kept ones, once each, in order; none of those dropped";
    EXPECT_EQ(publisher.droppedCount(), 5u);
}

TEST_F(Broker, ABrokerThatStopsAnsweringIsToldAsAKeepAliveTimeOut)
{
    // The connection stays open but the broker answers nothing (a frozen
    // process, a cut link): the keep-alive finds it, and says so.
    PublisherSettings s = settings();
    s.keepAliveSeconds = 5;  // the shortest
    MqttPublisher publisher(s);
    ASSERT_TRUE(publisher.start(nullptr));
    ASSERT_TRUE(connected(publisher));
    // Frozen with SIGSTOP, the broker keeps the TCP connection open, so only the missing ping
    // answer can show that it is gone.
    broker_.pause();
    ASSERT_TRUE(pumpUntil([&] { return publisher.state() == MqttPublisher::State::Waiting; }, 20000))
        << publisher.stateText().toStdString();
    EXPECT_TRUE(publisher.stateText().contains("the broker did not answer the keep-alive ping within 5 s"))
        << publisher.stateText().toStdString();
    // Let go on before the fixture stops it.
    broker_.resume();
}
