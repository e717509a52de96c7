// The control's handling of caught lines: which events fire, in which order,
// what becomes the last received text, the interval learned from the Interval
// reply, the log record after the events; the interval setting over a real
// pseudo-terminal against the simulated sensor.
#include "control/link/SensorSession.h"

#include "control/link/CApax.h"
#include "control/link/PortTable.h"
#include "tests/control/link/LinkTestSupport.h"
#include "tests/control/link/SessionOnSimulatorSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using kel::test::pumpUntil;

namespace {

// Tests SensorSession, which takes a caught line with its trigger index and turns it into events,
// the last received display text, the learned interval and a log record. The fixture connects
// every session signal to lists in SetUp and, at each measurement or received event, notes the log
// file's size, so a test can tell whether the record was written before or after the event. Table
// tests call handleLine directly on fresh sessions; SessionOnSimulator adds a simulated sensor on
// a pseudo-terminal so commands and readings travel through the real link; QuickProgress stands in
// for the contact progress display with a local event loop.
const QByteArray kMeasurement =
    "MEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n";

// Returns -1 while the file does not exist, so a size noted before the first record differs from
// that of an empty file.
qint64 fileSize(const QString& path)
{
    QFile f(path);
    return f.exists() ? f.size() : -1;
}

// A missing file reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes down every event with what a host would read at that moment: the
// last received text, and how far the log file had grown.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index is kept in the event name so the order check can see which trigger fired
        // first.
        QObject::connect(&session, &SensorSession::lineArrived, [this](int index, const QByteArray&) {
            events.append("lineArrived " + QByteArray::number(index));
        });
        QObject::connect(&session, &SensorSession::newMeasAvailable, [this] {
            events.append("NewMeasAvailable");
            logSizeAtEvent.append(fileSize(logPath));
        });
        QObject::connect(&session, &SensorSession::stringReceived, [this] {
            events.append("StringReceived");
            // lastReceived is read inside the handler, so each entry is the text at that moment.
            received.append(session.link().lastReceived());
            logSizeAtEvent.append(fileSize(logPath));
        });
        QObject::connect(&session, &SensorSession::stringSent, [this] {
            events.append("StringSent");
            sent.append(session.link().lastSent());
        });
        QObject::connect(&session, &SensorSession::logWriteFailed, [this](const QString& message) {
            logFailures.append(message);
        });
    }

    // Counts events of one name in the ordered event list.
    int count(const QByteArray& event) const { return int(events.count(event)); }

    QTemporaryDir dir;
    QString logPath = dir.filePath("session.kel");
    SensorSession session;
    QList<QByteArray> events;
    QList<QByteArray> received;
    QList<QByteArray> sent;
    QList<qint64> logSizeAtEvent;
    QStringList logFailures;
};

struct LineCase {
    const char* legend;
    int index;
    QByteArray text;
    QList<QByteArray> events;
    QByteArray lastReceived;
    qint16 interval;  // expected interval afterwards (it starts at 0)
};

TEST_F(SessionFixture, HandlesEachLineByItsTriggerIndex)
{
    // The display form turns each tab into five spaces and drops the CR LF; the prompt becomes a
    // fixed sentence and SYNTAX ERROR loses its space. In the 16-bit case 70000 is 0x11170, whose
    // low 16 bits 0x1170 give 4464.
    const LineCase cases[] = {
        {"measurement", 0, kMeasurement, {"NewMeasAvailable", "StringReceived"},
         "MEASUREMENT     4821     1234     Oxygen:     250.52     Saturation:     95.10     Temperature:     12.30", 0},
        {"measurement without Temperature fires nothing", 0,
         "MEASUREMENT\t4821\t1234\tOxygen:\t1\tSaturation:\t2\r\n", {},
         "MEASUREMENT     4821     1234     Oxygen:     1     Saturation:     2", 0},
        {"prompt", 1, "#\r\n", {"StringReceived"}, "Command acknowledged !", 0},
        {"Interval reply", 20, "Interval\t4821\t7\t30\r\n", {"StringReceived"},
         "Interval     4821     7     30", 30},
        {"largest interval", 20, "Interval\t4821\t1234\t15300\r\n", {"StringReceived"},
         "Interval     4821     1234     15300", 15300},
        {"leading zeros", 20, "Interval\t4821\t1234\t0030\r\n", {"StringReceived"},
         "Interval     4821     1234     0030", 30},
        {"cut to 16 bits", 20, "Interval\t4821\t1234\t70000\r\n", {"StringReceived"},
         "Interval     4821     1234     70000", qint16(70000 & 0xffff)},
        {"syntax error", 2, "SYNTAX ERROR\r\n", {"StringReceived"}, "SYNTAXERROR", 0},
        {"other property", 5, "Protect\t4821\t1234\t0\r\n", {"StringReceived"},
         "Protect     4821     1234     0", 0},
    };
    for (const auto& c : cases) {
        // A fresh session per case, so the interval starts at 0 and no earlier case's state
        // carries over.
        SensorSession fresh;
        QList<QByteArray> seen;
        QObject::connect(&fresh, &SensorSession::newMeasAvailable, [&] { seen.append("NewMeasAvailable"); });
        QObject::connect(&fresh, &SensorSession::stringReceived, [&] { seen.append("StringReceived"); });
        QObject::connect(&fresh, &SensorSession::stringSent, [&] { seen.append("StringSent"); });
        fresh.handleLine(c.index, c.text);
        EXPECT_EQ(seen, c.events) << c.legend;
        // The display form is stored even when nothing fires.
        EXPECT_EQ(fresh.link().lastReceived(), c.lastReceived) << c.legend;
        EXPECT_EQ(fresh.interval(), c.interval) << c.legend;
    }
}

TEST_F(SessionFixture, MeasurementEventsComeBeforeTheLogRecord)
{
    session.applyLogSettings(true, logPath);
    session.handleLine(0, kMeasurement);

    EXPECT_EQ(events, (QList<QByteArray>{"NewMeasAvailable", "StringReceived"}));
    // -1 at both events means the log file did not yet exist when either handler ran.
    EXPECT_EQ(logSizeAtEvent, (QList<qint64>{-1, -1})) << "the record is written after both events";
    const Reading r = session.latestReading();
    EXPECT_FLOAT_EQ(r.concentration, 250.52f);
    EXPECT_FLOAT_EQ(r.saturation, 95.10f);
    EXPECT_FLOAT_EQ(r.temperature, 12.30f);

    const QByteArray log = readAll(logPath);
    static const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\d\t\d\d:\d\d:\d\d\t)");
    EXPECT_TRUE(stamp.match(QString::fromLatin1(log)).hasMatch()) << log.toStdString();
    // The stamp yyyy-MM-dd, tab, HH:mm:ss, tab is 10 + 1 + 8 + 1 = 20 bytes, so mid(20) leaves the
    // line exactly as received.
    EXPECT_EQ(log.mid(20), kMeasurement);
}

TEST_F(SessionFixture, ParseFailureKeepsEarlierValuesAndWritesNoRecord)
{
    session.applyLogSettings(true, logPath);
    session.handleLine(0, kMeasurement);
    // Temperature before Oxygen: Oxygen and Saturation are found, Temperature is not.
    session.handleLine(0, "MEASUREMENT\tTemperature:\t9\tOxygen:\t111\tSaturation:\t22\r\n");
    EXPECT_EQ(count("NewMeasAvailable"), 1);
    EXPECT_EQ(count("StringReceived"), 1);
    const Reading r = session.latestReading();
    // Oxygen and Saturation take the new values while the temperature keeps 12.30 from the first
    // line, with no event for the failed parse.
    EXPECT_FLOAT_EQ(r.concentration, 111.0f);
    EXPECT_FLOAT_EQ(r.saturation, 22.0f);
    EXPECT_FLOAT_EQ(r.temperature, 12.30f);
    // One newline: only the first line's record is in the log.
    EXPECT_EQ(readAll(logPath).count('\n'), 1);
}

TEST_F(SessionFixture, LogSwitchTakesThePathOnlyWhenTurnedOn)
{
    const QString other = dir.filePath("other.kel");
    session.applyLogSettings(true, logPath);
    session.handleLine(0, kMeasurement);
    session.applyLogSettings(true, other);  // picked while on: not taken over
    EXPECT_EQ(session.logPath(), logPath);
    session.handleLine(0, kMeasurement);
    session.applyLogSettings(false, other);  // off keeps the path
    EXPECT_FALSE(session.loggingOn());
    EXPECT_EQ(session.logPath(), logPath);
    session.handleLine(0, kMeasurement);
    session.applyLogSettings(true, logPath);  // on again with the same file: appends
    session.handleLine(0, kMeasurement);

    // Three of the four readings are logged; the one handled while logging was off is not.
    EXPECT_EQ(readAll(logPath).count("\tMEASUREMENT\t"), 3);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(SessionFixture, UnwritableLogIsReportedOncePerStreakAndEventsGoOn)
{
    // A path inside a folder that does not exist makes every append fail.
    const QString bad = dir.filePath("missing/folder/x.kel");
    session.applyLogSettings(true, bad);
    for (int i = 0; i < 3; ++i)
        session.handleLine(0, kMeasurement);
    EXPECT_EQ(count("NewMeasAvailable"), 3);
    EXPECT_EQ(count("StringReceived"), 3);
    // Three failed records form one streak and are reported once.
    ASSERT_EQ(logFailures.size(), 1);
    EXPECT_TRUE(logFailures[0].contains("x.kel")) << logFailures[0].toStdString();
    EXPECT_EQ(session.lostLogRecords(), 3u);
    EXPECT_TRUE(session.loggingOn()) << "logging stays on; the next reading tries again";
}

// A progress display that ends after its steps or when asked, serving events.
class QuickProgress : public IContactProgress {
public:
    // Runs a local event loop for (seconds + 1) ticks or until requestClose quits it; 5 seconds at
    // 10 ms ticks, for example, give 60 ms.
    void run(const QString&, int seconds, int tickMs) override
    {
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot((seconds + 1) * tickMs, &loop, &QEventLoop::quit);
        loop.exec();
        loop_ = nullptr;
        ++runs;
    }
    void requestClose() override
    {
        // Quits through a queued call on context_, so a close requested during the link's handling
        // takes effect once control is back in the loop; loop_ is checked because the call may
        // land after run has returned.
        QMetaObject::invokeMethod(&context_, [this] { if (loop_) loop_->quit(); }, Qt::QueuedConnection);
    }
    void notify(const QString&) override { ++notices; }
    int runs = 0;
    int notices = 0;

private:
    QObject context_;
    // Non-null only while run is executing.
    QEventLoop* loop_ = nullptr;
};

TEST_F(SessionFixture, ContactWithoutPortReportsNoContactEvenAfterAnEarlierReply)
{
    // An Interval reply before the procedure does not count as contact.
    session.handleLine(20, "Interval\t4821\t1234\t5\r\n");
    // Short waits keep the failing contact attempt quick.
    ContactTiming quick;
    quick.firstWaitMs = 20;
    quick.waitStepMs = 10;
    quick.dialogSeconds = 5;
    quick.tickMs = 10;
    session.link().setContactTiming(quick);
    QuickProgress progress;
    EXPECT_FALSE(session.initSensor(progress));
    // The progress display still runs once, though no port is open.
    EXPECT_EQ(progress.runs, 1);
    EXPECT_EQ(count("StringSent"), 0) << "nothing goes out without a port";
}

// The session on a real pseudo-terminal against the simulated sensor.
class SessionOnSimulator : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        SimulatorOptions options;
        options.timeScale = 0.05;  // a 2 s interval passes in 100 ms
        ASSERT_NO_FATAL_FAILURE(kel::test::openOnSimulator(session, sim, options));
    }
    void TearDown() override
    {
        // The port is closed before the simulator is deleted, so the removal of its device is not
        // seen by an open port.
        session.link().apax().Close();
        sim.reset();
    }

    std::unique_ptr<SensorSimulator> sim;
};

TEST_F(SessionOnSimulator, SetIntervalSendsSetIntervalThenSave)
{
    // Some sensors miss a Save that follows Set_Interval at once: 10 ms between.
    QObject stamps;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAtNs;
    QObject::connect(&session, &SensorSession::stringSent, &stamps,
                     [&] { sentAtNs.append(clock.nsecsElapsed()); });
    session.setInterval(30);
    // setInterval returns only after both lines went out: both stringSent events are already
    // recorded.
    ASSERT_EQ(sentAtNs.size(), 2);
    // 10'000'000 ns is the 10 ms pause.
    EXPECT_GE(sentAtNs[1] - sentAtNs[0], 10'000'000) << "no pause before Save";
    EXPECT_EQ(session.interval(), 30);
    EXPECT_EQ(sent, (QList<QByteArray>{"Set_Interval(30)\r\n", "Save\r\n"}));
    EXPECT_EQ(session.link().lastSent(), "Save\r\n");
    ASSERT_TRUE(sim->waitForCommands(2, 20000));
    const QList<QByteArray> commands = sim->commandsReceived();
    ASSERT_GE(commands.size(), 2);
    // Only the last two commands are compared, since the list may hold more than two.
    EXPECT_EQ(commands.mid(commands.size() - 2), (QList<QByteArray>{"Set_Interval(30)", "Save"}));
    // The sensor acknowledges both with its prompt.
    EXPECT_TRUE(pumpUntil([&] { return received.count("Command acknowledged !") >= 2; }, 20000));
    // The simulator's stored Interval property now holds 30.
    EXPECT_EQ(sim->property("Interval"), (QList<QByteArray>{"30"}));
}

TEST_F(SessionOnSimulator, ReadingsFromThePortAreHandledAndLogged)
{
    session.applyLogSettings(true, logPath);
    // With the simulator's 2 s interval at timeScale 0.05, a reading comes about every 100 ms.
    ASSERT_TRUE(pumpUntil([&] { return count("NewMeasAvailable") >= 2; }, 20000));
    // Every caught line is offered to the host before the session handles it.
    const qsizetype first = events.indexOf("NewMeasAvailable");
    // first must be above 0 so that first - 1 indexes the lineArrived event before it.
    ASSERT_GT(first, 0);
    EXPECT_EQ(events.mid(first - 1, 3),
              (QList<QByteArray>{"lineArrived 0", "NewMeasAvailable", "StringReceived"}));

    const QByteArray log = readAll(logPath);
    static const QRegularExpression record(
        R"(^\d{4}-\d\d-\d\d\t\d\d:\d\d:\d\d\tMEASUREMENT\t4821\t[^\t]+\tOxygen:\t[-0-9.]+\tSaturation:\t[-0-9.]+\tTemperature:\t[-0-9.]+\r$)");
    // Splitting on LF leaves the CR at each record's end, which the pattern's \r$ expects, and an
    // empty last piece after the final LF.
    const QList<QByteArray> lines = log.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.last().isEmpty()) << "every record ends with CR LF";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(record.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].toStdString();
}

TEST_F(SessionOnSimulator, ContactEndsAtTheFirstIntervalReply)
{
    QuickProgress progress;
    EXPECT_TRUE(session.initSensor(progress));
    // The interval learned from the simulator's reply is 2.
    EXPECT_EQ(session.interval(), 2);
    // Contact stops after one Get_Interval because the first reply ends it.
    EXPECT_EQ(sent.count("Get_Interval\r\n"), 1);
}

}  // namespace
