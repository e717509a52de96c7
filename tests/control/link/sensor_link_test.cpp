// The sensor link over a real pseudo-terminal against the simulated sensor:
// what a send records and fires (from either thread), what a caught line
// becomes, port re-initialisation, and the port failing or going away.

#include "control/link/CApax.h"
#include "control/link/CSensorLink.h"
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"
#include "control/link/PortTable.h"
#include "tests/control/link/LinkTestSupport.h"
#include "simulator/SensorSimulator.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kel::test::pumpFor;
using kel::test::pumpUntil;

namespace {

// Drives a CSensorLink over a simulated sensor's pseudo-terminal and checks, through the link's
// signals, what leaves and what arrives. The LinkTest fixture connects stringSent, packetReceived
// and portError to lists in its constructor, so each test sees events from the first one onward.
// connectTo then starts a SensorSimulator, registers its device in PortTable and initialises the
// port, and the tests pump the event loop until the expected lists fill. Received pairs a trigger
// index with the caught text and compares by both, so a line caught by the wrong trigger fails an
// equality check even when its text is right.
struct Received {
    int index;
    QByteArray text;
    bool operator==(const Received&) const = default;
};

// Lets gtest print a Received in failure messages as {index, "text"}; without it a mismatch would
// be shown as raw object bytes.
void PrintTo(const Received& r, std::ostream* os)
{
    *os << "{" << r.index << ", \"" << r.text.toStdString() << "\"}";
}

// A link and what it fired: each stringSent with the last sent text at that
// moment and whether it fired on the user-interface thread.
class LinkTest : public ::testing::Test {
protected:
    // Owned by the fixture and deleted in its destructor; it stays null in tests that never call
    // connectTo, where the delete does nothing.
    SensorSimulator* sim = nullptr;
    CSensorLink link;
    QList<QByteArray> sentEvents;
    // Counts stringSent emissions that ran on a thread other than the application's; the
    // cross-thread test expects zero.
    int sentOffUiThread = 0;
    QList<Received> received;
    QStringList portErrors;

    LinkTest()
    {
        // lastSent is read inside the handler, so each entry is the text current when the signal
        // ran; if two sends happened before the handler ran, both entries would show the second
        // line.
        QObject::connect(&link, &CSensorLink::stringSent, [this] {
            sentEvents.append(link.lastSent());
            if (QThread::currentThread() != qApp->thread())
                ++sentOffUiThread;
        });
        QObject::connect(&link, &CSensorLink::packetReceived,
                         [this](int index, const QByteArray& text) { received.append({index, text}); });
        QObject::connect(&link, &CSensorLink::portError, [this](const QString& m) { portErrors.append(m); });
    }
    ~LinkTest() override { delete sim; }

    // Starts a simulator and initialises the link's port on it.
    void connectTo(SimulatorOptions options = {})
    {
        // A fixed seed, overriding whatever the caller passed in the options.
        options.seed = 7;
        sim = new SensorSimulator(options);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        // The test requires a positive port number before handing it to initPort.
        const int number = PortTable::instance().addExplicit(sim->devicePath(), "simulated sensor");
        ASSERT_GT(number, 0);
        ASSERT_TRUE(link.initPort(number)) << link.apax().errorString().toStdString();
        // Tests start only once the simulator reports a connected client, so injected lines and
        // replies have somewhere to go.
        ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));
    }

    // Keeps only events with the given trigger index, in arrival order; used where prompts or
    // other lines may arrive beside the one awaited.
    QList<Received> receivedWith(int index) const
    {
        QList<Received> out;
        for (const Received& r : received)
            if (r.index == index)
                out.append(r);
        return out;
    }
};

SimulatorOptions quiet()
{
    SimulatorOptions o;
    o.intervalSeconds = 0;  // no measurement lines unless a test wants them
    return o;
}

}  // namespace

TEST_F(LinkTest, SendRecordsTheLineAndFiresStringSentOnce)
{
    connectTo(quiet());
    EXPECT_TRUE(link.send("Get_Interval"));
    // send appends CR LF to the command; lastSent holds the line as written to the port.
    EXPECT_EQ(link.lastSent(), QByteArray("Get_Interval\r\n"));
    EXPECT_EQ(sentEvents, QList<QByteArray>{"Get_Interval\r\n"});

    ASSERT_TRUE(sim->waitForCommands(1, 20000));
    // The simulator records commands without their line end.
    EXPECT_EQ(sim->commandsReceived(), QList<QByteArray>{"Get_Interval"});
    // The reply and the prompt come back by trigger index.
    ASSERT_TRUE(pumpUntil([this] { return received.size() >= 2; }, 20000));
    // With the quiet options the simulator's interval is 0, hence the trailing 0 in the reply.
    EXPECT_EQ(received, (QList<Received>{{kel::kIntervalTrigger, "Interval\t4821\t1234\t0\r\n"},
                                         {kel::kPromptTrigger, "#\r\n"}}));
}

TEST_F(LinkTest, SendFromAnotherThreadIsCarriedOutOnTheUiThreadInOrder)
{
    connectTo(quiet());
    // Five commands sent from a plain std::thread; each must still fire stringSent on the UI
    // thread, in this order.
    const QList<QByteArray> commands{"Get_Interval", "Get_Output", "Get_Salinity", "Get_Protect", "Get_FoilNo"};
    std::atomic<int> sentOk{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (const QByteArray& c : commands)
            if (link.send(c))
                ++sentOk;
        done = true;
    });
    // The user-interface thread serves events meanwhile, as it does while a
    // progress display runs.
    const bool finished = pumpUntil([&] { return done.load(); }, 20000);
    // Joined before the assertion, so a failed wait never leaves a joinable std::thread, whose
    // destruction would terminate the program.
    worker.join();
    ASSERT_TRUE(finished);

    EXPECT_EQ(sentOk, commands.size());
    EXPECT_EQ(sentOffUiThread, 0);
    QList<QByteArray> expected;
    for (const QByteArray& c : commands)
        expected.append(c + "\r\n");
    EXPECT_EQ(sentEvents, expected);  // each event saw its own command as last sent
    ASSERT_TRUE(sim->waitForCommands(int(commands.size()), 3000));
    EXPECT_EQ(sim->commandsReceived(), commands);
}

TEST_F(LinkTest, SendIsRefusedQuietlyWithoutAUsablePort)
{
    // Never initialised: no port number at all.
    EXPECT_FALSE(link.send("Get_Interval"));
    // A second refusal shows that a refused send leaves nothing behind that changes the next one.
    EXPECT_FALSE(link.send("Get_Interval"));
    EXPECT_TRUE(sentEvents.isEmpty());
    EXPECT_TRUE(link.lastSent().isEmpty());

    // A port that could not be opened refuses sends the same way.
    QTemporaryDir dir;
    const QString missing = dir.filePath("no-such-sensor");
    // addExplicit accepts a path that does not exist; only initPort fails, and it reports exactly
    // one port error naming the path.
    EXPECT_FALSE(link.initPort(PortTable::instance().addExplicit(missing)));
    ASSERT_EQ(portErrors.size(), 1);
    EXPECT_TRUE(portErrors.first().contains(missing)) << portErrors.first().toStdString();
    EXPECT_FALSE(link.send("Get_Interval"));
    EXPECT_TRUE(sentEvents.isEmpty());
    EXPECT_TRUE(link.lastSent().isEmpty());
    // Even after a failed open the link holds its full set of triggers.
    EXPECT_EQ(link.apax().TriggerCount(), kel::kTriggerCount);
}

TEST_F(LinkTest, ReinitialisingThePortKeepsExactly26Triggers)
{
    connectTo(quiet());
    // Re-initialising with the number already in use; each round the trigger list must equal the
    // protocol's patterns rather than grow by another set.
    const int number = link.apax().PortNumber();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(link.initPort(number));
        EXPECT_EQ(link.apax().TriggerCount(), kel::kTriggerCount);
        EXPECT_EQ(link.triggerList(), kel::triggerPatterns());
    }
    ASSERT_TRUE(pumpUntil([this] { return sim->clientConnected(); }, 20000));

    // One line is reported once, not once per initialisation.
    sim->inject("Interval\t4821\t1234\t7\r\n");
    ASSERT_TRUE(pumpUntil([this] { return !received.isEmpty(); }, 20000));
    // The extra 200 ms gives duplicate reports, which triggers registered more than once would
    // produce, time to arrive before the comparison.
    pumpFor(200);
    EXPECT_EQ(received, (QList<Received>{{kel::kIntervalTrigger, "Interval\t4821\t1234\t7\r\n"}}));
    // Sending still works after the repeated initialisations.
    EXPECT_TRUE(link.send("Get_Output"));
}

TEST_F(LinkTest, CaughtLinesBecomePacketTexts)
{
    connectTo(quiet());
    struct Case {
        const char* legend;
        QByteArray wire;
        Received expected;
    };
    // Each wire text is injected alone, with the list cleared first, so the single expected
    // Received belongs to that text; the NUL case expects the text without its line end.
    const QList<Case> cases = {
        {"text is cut at a NUL byte", kel::test::bytes("Interval\t4821\t1234\t30\0junk\r\n"),
         {kel::kIntervalTrigger, "Interval\t4821\t1234\t30"}},
        {"lower-case measu is a measurement line",
         "measurement\t4821\t1234\tOxygen:\t1\tSaturation:\t2\tTemperature:\t3\r\n",
         {kel::kMeasurementTrigger, "measurement\t4821\t1234\tOxygen:\t1\tSaturation:\t2\tTemperature:\t3\r\n"}},
        {"a model-number line", "4821\t1234\tSelf test passed\r\n",
         {kel::kModelNumberTrigger, "4821\t1234\tSelf test passed\r\n"}},
        {"garbage before a reply is not part of it", "\x93\x07~K1Coef\t4821\t1234\t0.5\r\n",
         {25, "K1Coef\t4821\t1234\t0.5\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        received.clear();
        sim->inject(c.wire);
        ASSERT_TRUE(pumpUntil([this] { return !received.isEmpty(); }, 20000));
        // Waiting 50 ms past the first arrival lets a second, unwanted event show up before the
        // comparison.
        pumpFor(50);
        EXPECT_EQ(received, QList<Received>{c.expected});
    }
}

TEST_F(LinkTest, SimulatedMeasurementsArriveOnceEachAsIndexZero)
{
    SimulatorOptions o;
    o.intervalSeconds = 1;
    o.timeScale = 0.05;  // a line every 50 ms
    // The simulator puts a NUL after the temperature in each line, which the checks below rely on.
    o.nulInLine = true;
    connectTo(o);
    ASSERT_TRUE(pumpUntil([this] { return received.size() >= 5; }, 20000));
    for (const Received& r : received) {
        EXPECT_EQ(r.index, kel::kMeasurementTrigger) << r.text.toStdString();
        EXPECT_TRUE(r.text.startsWith("MEASUREMENT\t4821\t1234\tOxygen:\t")) << r.text.toStdString();
        // Cut at the NUL the sensor put after the temperature: no line end survives.
        EXPECT_FALSE(r.text.contains('\0'));
        EXPECT_FALSE(r.text.endsWith("\r\n")) << r.text.toStdString();
        Reading reading;
        // The caught text lost its CR LF at the NUL, so the test adds one back before parsing.
        EXPECT_TRUE(kel::parseMeasurement(r.text + "\r\n", reading));
    }
}

TEST_F(LinkTest, VanishedDeviceIsReportedAndLaterSendsRefused)
{
    connectTo(quiet());
    ASSERT_TRUE(link.send("Get_Interval"));
    const QString path = sim->devicePath();
    // Removes the device under the open link; the link must notice on its own and emit portError.
    sim->vanish();

    ASSERT_TRUE(pumpUntil([this] { return !portErrors.isEmpty(); }, 20000));
    EXPECT_TRUE(portErrors.first().contains(path)) << portErrors.first().toStdString();
    EXPECT_FALSE(link.apax().IsOpen());
    EXPECT_FALSE(link.send("Save"));
    // The refused Save neither replaced lastSent nor fired stringSent.
    EXPECT_EQ(link.lastSent(), QByteArray("Get_Interval\r\n"));
    EXPECT_EQ(sentEvents.size(), 1);
    // Another 700 ms with no new port error: the loss is reported once, not once per refused send
    // or later check.
    pumpFor(700);
    EXPECT_EQ(portErrors.size(), 1);
}

TEST_F(LinkTest, DeviceVanishingOnItsOwnIsReported)
{
    SimulatorOptions o = quiet();
    // The simulator removes its device 300 ms after start, without any action by the test.
    o.vanishAfterMs = 300;
    connectTo(o);
    ASSERT_TRUE(pumpUntil([this] { return !portErrors.isEmpty(); }, 20000));
    EXPECT_FALSE(link.send("Get_Interval"));
    EXPECT_TRUE(sentEvents.isEmpty());
}

TEST_F(LinkTest, SensorLineThatNeverEndsStaysBoundedAndTheStreamRecovers)
{
    SimulatorOptions o = quiet();
    o.endlessLine = true;
    // 256 KiB with no line end; the framer keeps at most kMaxPending bytes, so at least the rest
    // must be counted as dropped.
    o.endlessLineBytes = 256 * 1024;
    connectTo(o);
    ASSERT_TRUE(pumpUntil([this] { return link.apax().droppedBytes() >= quint64(256 * 1024 - kel::LineFramer::kMaxPending); },
                          10000))
        << link.apax().droppedBytes();
    // No trigger fired on any part of the endless line.
    EXPECT_TRUE(received.isEmpty());

    // The next reply ends the endless line and is still caught.
    ASSERT_TRUE(link.send("Get_Interval"));
    ASSERT_TRUE(pumpUntil([this] { return !receivedWith(kel::kIntervalTrigger).isEmpty(); }, 20000));
    EXPECT_EQ(receivedWith(kel::kIntervalTrigger).first().text, QByteArray("Interval\t4821\t1234\t0\r\n"));
}

TEST_F(LinkTest, WithReconnectionALostDeviceIsReopenedWhenItComesBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimulatorOptions o = quiet();
    o.linkPath = dir.filePath("sensor");  // a stable name, as udev gives one
    connectTo(o);
    // Reconnection is turned on after connectTo, so the first open is the ordinary one.
    link.setReconnect(true);
    QStringList lost, restored;
    QObject::connect(&link, &CSensorLink::portLost, [&](const QString& m) { lost.append(m); });
    QObject::connect(&link, &CSensorLink::portRestored, [&](const QString& d) { restored.append(d); });

    sim->vanish();
    ASSERT_TRUE(pumpUntil([&] { return !lost.isEmpty(); }, 20000));
    EXPECT_TRUE(lost.first().contains(o.linkPath)) << lost.first().toStdString();
    EXPECT_TRUE(portErrors.isEmpty()) << "with reconnection on the loss is no port error";
    EXPECT_TRUE(link.waitingForDevice());
    EXPECT_FALSE(link.send("Get_Interval"));
    pumpFor(1500);  // looked for in vain meanwhile, quietly
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(lost.size(), 1);

    // The sensor comes back under the same name, on another pty.
    delete sim;
    sim = new SensorSimulator(o);
    ASSERT_TRUE(sim->start());
    ASSERT_TRUE(pumpUntil([&] { return !restored.isEmpty(); }, 20000));
    EXPECT_EQ(restored, QStringList{o.linkPath});
    EXPECT_FALSE(link.waitingForDevice());
    EXPECT_TRUE(portErrors.isEmpty());

    // Lines flow again, caught by the same triggers.
    ASSERT_TRUE(link.send("Get_Interval"));
    ASSERT_TRUE(pumpUntil([this] { return !receivedWith(kel::kIntervalTrigger).isEmpty(); }, 20000));
    // Reopening keeps exactly kTriggerCount triggers, not a second set.
    EXPECT_EQ(link.triggerList().size(), kel::kTriggerCount);
}

TEST_F(LinkTest, WithoutReconnectionALostDeviceStaysLost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimulatorOptions o = quiet();
    o.linkPath = dir.filePath("sensor");
    connectTo(o);
    // Counts portRestored, which must never fire while reconnection is off.
    int restored = 0;
    QObject::connect(&link, &CSensorLink::portRestored, [&] { ++restored; });
    sim->vanish();
    ASSERT_TRUE(pumpUntil([this] { return !portErrors.isEmpty(); }, 20000));
    delete sim;
    sim = new SensorSimulator(o);
    ASSERT_TRUE(sim->start());
    // 1.5 s with the device back under its path; without reconnection the link must neither reopen
    // it nor report the loss again.
    pumpFor(1500);
    EXPECT_EQ(restored, 0);
    EXPECT_FALSE(link.apax().IsOpen());
    EXPECT_EQ(portErrors.size(), 1);
}
