// A name server that takes three seconds to answer must not hold up the
// event loop: not while the broker is away (a lookup at every retry) and not
// while it connects. The test runs itself again in a namespace of its own
// (kel_resolver_sandbox under unshare), where the broker's name is answered
// by that slow server only; where namespaces are not allowed it is skipped.

#include "publish/MqttPublisher.h"
#include "tests/publish/MosquittoBroker.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/QtTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

using namespace kel::publish;
using namespace kel::test;

namespace {

constexpr char kSandboxed[] = "KEL_IN_RESOLVER_SANDBOX";
constexpr char kName[] = "broker.kel.test";

// The longest time the event loop went without serving a 10 ms timer.
class LoopWatch {
public:
    LoopWatch()
    {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
        timer_.start();
    }
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Runs `test` of this program again inside the sandbox; true when it ran
// there, with its output.
bool runSandboxed(const char* test, int* exitCode, QByteArray* output)
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        return false;
    const QStringList ns{"--user", "--map-root-user", "--mount", "--net"};
    QProcess probe;
    probe.start(unshare, ns + QStringList{"true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    QProcess child;
    kel::test::endWithTheTest(child);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSandboxed, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, ns + QStringList{KEL_RESOLVER_SANDBOX, "--delay", "3000", kName, "--",
                                          QCoreApplication::applicationFilePath(),
                                          QStringLiteral("--gtest_filter=%1").arg(test)});
    if (!child.waitForFinished(120000))
        child.kill();
    child.waitForFinished(2000);
    *output = child.readAll();
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return *exitCode != 77;
}

}  // namespace

TEST(SlowResolver, ThreeSecondLookupsNeverHoldUpTheEventLoop)
{
    if (!qEnvironmentVariableIsSet(kSandboxed)) {
        int code = 0;
        QByteArray output;
        if (!runSandboxed("SlowResolver.ThreeSecondLookupsNeverHoldUpTheEventLoop", &code, &output))
            GTEST_SKIP() << "no user and network namespace for a name server of our own here\n" << output.toStdString();
        if (output.contains("[  SKIPPED ]"))
            GTEST_SKIP() << output.toStdString();
        EXPECT_EQ(code, 0) << output.toStdString();
        return;
    }

    MosquittoBroker broker;
    QString error;
    ASSERT_TRUE(broker.start(&error)) << error.toStdString();
    broker.stop();  // away at first: every retry looks the name up again

    PublisherSettings s;
    s.broker = *parseBrokerUrl(QStringLiteral("mqtt://%1:%2/kt").arg(kName).arg(broker.port()), nullptr);
    s.site = "lab";
    s.host = "bench";
    s.firstRetry = std::chrono::milliseconds(100);
    s.lastRetry = std::chrono::milliseconds(400);
    MqttPublisher publisher(s);
    QStringList waits;
    QObject::connect(&publisher, &MqttPublisher::stateChanged, [&](MqttPublisher::State state, const QString& text) {
        if (state == MqttPublisher::State::Waiting)
            waits << text;
    });
    LoopWatch watch;
    ASSERT_TRUE(publisher.start(nullptr));
    // Two rounds of slow answers, each for ::1 then 127.0.0.1, both refused.
    ASSERT_TRUE(pumpUntil([&] { return waits.size() >= 2; }, 20000)) << waits.join('\n').toStdString();
    EXPECT_TRUE(waits.last().contains("::1: ") && waits.last().contains("127.0.0.1: ")) << waits.last().toStdString();
    EXPECT_LT(watch.longestMs(), 500) << "the event loop stood still while the name was looked up";

    // The broker is back: found through the next slow answer, and readings
    // flow on while it is.
    ASSERT_TRUE(broker.start(&error)) << error.toStdString();
    Subscriber sub(broker, "kt/#", "sub-slow");
    ASSERT_TRUE(sub.waitSubscribed()) << sub.log().toStdString();
    const SensorIdentity sensor{"/dev/ttyUSB0", "4821", "100"};
    publisher.sensorIdentified(sensor, 1);
    QTimer readings;
    int fed = 0;
    QObject::connect(&readings, &QTimer::timeout, [&] {
        publisher.sensorReading(sensor, Reading{float(++fed), 95.0f, 12.0f}, QDateTime::currentDateTimeUtc());
    });
    readings.start(250);
    ASSERT_TRUE(pumpUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }, 20000))
        << publisher.stateText().toStdString();
    ASSERT_TRUE(sub.waitFor([&](const QList<Message>&) {
        return sub.messagesOn("kt/lab/optode/4821-100/data").size() >= fed && fed >= 8;
    }, 10000)) << sub.log().toStdString();
    EXPECT_LT(watch.longestMs(), 500) << "the event loop stood still while the broker was connected";
    std::printf("longest stand-still of the event loop: %lld ms\n", static_cast<long long>(watch.longestMs()));
}
