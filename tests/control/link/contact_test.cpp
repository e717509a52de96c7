// The contact procedure: a worker sends "Get_Interval" with growing waits
// while a progress display runs, until the sensor's Interval reply arrives.
// Waits are shortened through ContactTiming; the display is a headless one
// that ticks like the real one and records how it ended.

#include "control/link/AutoResetEvent.h"
#include "control/link/CApax.h"
#include "control/link/CSensorLink.h"
#include "control/link/LineProtocol.h"
#include "control/link/PortTable.h"
#include "tests/control/link/LinkTestSupport.h"
#include "simulator/SensorSimulator.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using kel::test::pumpFor;
using kel::test::pumpUntil;
using kel::test::TestPty;
using namespace std::chrono_literals;

namespace {

const QString kContactText = QStringLiteral(
    "KelView tries to establish contact with the Optode Sensor ...\r\n"
    "If the sensor is in sleep mode, connection will not be established before the sampling interval elapses.\r\n"
    "To establish connection before that, power the sensor down and up.");
const QString kNoContactText = QStringLiteral(
    "Connection not established.\r\n The interval is probably greater than 60 seconds.\r\n"
    "Reset the interval setting to get graph timing correct.");

// A progress display without a window: one tick per tickMs, ends on the tick
// after the last step, on a close request (from any thread), or when the
// "user" closes it at closeAtTick. A close request is posted under a mutex
// that the receiving side takes too, so a thread sanitizer sees the order.
class HeadlessProgress : public QObject, public IContactProgress {
    Q_OBJECT
public:
    enum class End { None, Itself, Request, User };

    int closeAtTick = -1;
    bool returnAtOnce = false;  // ends before serving a single event
    QString message;
    int seconds = 0;
    int ticks = 0;
    End end = End::None;
    QStringList notes;
    bool notifiedOffUiThread = false;
    std::atomic<int> closeRequests{0};

    void run(const QString& text, int steps, int tickMs) override
    {
        message = text;
        seconds = steps;
        if (returnAtOnce) {
            end = End::User;
            return;
        }
        QEventLoop loop;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (ticks > steps)
                finish(End::Itself);
            else if (ticks == closeAtTick)
                finish(End::User);
        });
        timer.start(tickMs);
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }

    void requestClose() override
    {
        ++closeRequests;
        std::lock_guard lock(postMutex_);
        QMetaObject::invokeMethod(this, "closeRequested", Qt::QueuedConnection);
    }

    void notify(const QString& text) override
    {
        notifiedOffUiThread |= QThread::currentThread() != qApp->thread();
        notes.append(text);
    }

private:
    Q_INVOKABLE void closeRequested()
    {
        { std::lock_guard lock(postMutex_); }
        finish(End::Request);
    }

    void finish(End how)
    {
        if (!loop_)
            return;
        end = how;
        loop_->quit();
        loop_ = nullptr;
    }

    std::mutex postMutex_;
    QEventLoop* loop_ = nullptr;
};

// A contact procedure that does not return in time fails the run instead of
// hanging it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "contact procedure did not return: hang\n");
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// The link with what the control does on an Interval reply: signal the event.
struct ContactRig {
    CSensorLink link;
    int stringSent = 0;
    int sentOffUiThread = 0;

    ContactRig()
    {
        QObject::connect(&link, &CSensorLink::stringSent, [this] {
            ++stringSent;
            if (QThread::currentThread() != qApp->thread())
                ++sentOffUiThread;
        });
        QObject::connect(&link, &CSensorLink::packetReceived, [this](int index, const QByteArray&) {
            if (index == kel::kIntervalTrigger)
                link.signalContact();
        });
    }

    bool openOn(const QString& path) { return link.initPort(PortTable::instance().addExplicit(path)); }
};

ContactTiming timing(int firstWaitMs, int waitStepMs, int maxTries, int dialogSeconds, int tickMs)
{
    ContactTiming t;
    t.firstWaitMs = firstWaitMs;
    t.waitStepMs = waitStepMs;
    t.maxTries = maxTries;
    t.dialogSeconds = dialogSeconds;
    t.tickMs = tickMs;
    return t;
}

int countGetInterval(const QByteArray& wire)
{
    return int(wire.count("Get_Interval\r\n"));
}

}  // namespace

TEST(ContactProcedure, AnswerWithinTheFirstWaitEndsItAfterOneGetInterval)
{
    SimulatorOptions options;
    options.intervalSeconds = 0;
    SensorSimulator sim(options);
    ASSERT_TRUE(sim.start());
    ContactRig rig;
    ASSERT_TRUE(rig.openOn(sim.devicePath()));
    ASSERT_TRUE(pumpUntil([&] { return sim.clientConnected(); }, 20000));
    rig.link.setContactTiming(timing(3000, 5000, 8, 500, 20));

    HeadlessProgress progress;
    Watchdog watchdog(60s);
    rig.link.runContact(progress);

    EXPECT_EQ(progress.end, HeadlessProgress::End::Request);
    EXPECT_EQ(progress.message, kContactText);
    EXPECT_EQ(progress.seconds, 500);
    EXPECT_LT(progress.ticks, 150);  // ended by the reply, well before the first wait ran out
    EXPECT_TRUE(progress.notes.isEmpty());
    pumpFor(100);
    EXPECT_EQ(sim.commandsReceived(), QList<QByteArray>{"Get_Interval"});
    EXPECT_EQ(rig.stringSent, 1);
    EXPECT_EQ(rig.sentOffUiThread, 0);
    EXPECT_EQ(rig.link.lastSent(), QByteArray("Get_Interval\r\n"));
}

TEST(ContactProcedure, SleepingSensorIsReachedOnALaterTry)
{
    SimulatorOptions options;
    options.sleepMode = true;
    options.intervalSeconds = 2;
    options.timeScale = 0.25;  // asleep for the first 500 ms
    SensorSimulator sim(options);
    ASSERT_TRUE(sim.start());
    ContactRig rig;
    ASSERT_TRUE(rig.openOn(sim.devicePath()));
    ASSERT_TRUE(pumpUntil([&] { return sim.clientConnected(); }, 20000));
    rig.link.setContactTiming(timing(100, 100, 8, 1000, 20));

    HeadlessProgress progress;
    Watchdog watchdog(60s);
    rig.link.runContact(progress);

    EXPECT_EQ(progress.end, HeadlessProgress::End::Request);
    EXPECT_TRUE(progress.notes.isEmpty());
    EXPECT_GE(rig.stringSent, 2);
    EXPECT_LE(rig.stringSent, 9);
    EXPECT_EQ(rig.sentOffUiThread, 0);
    for (const QByteArray& c : sim.commandsReceived())
        EXPECT_EQ(c, QByteArray("Get_Interval"));
}

// A sensor that never answers (or no port at all): how the procedure ends
// depends on whether the tries or the display run out first, or the user
// closes the display. A contact signal left over from before must not end it.
TEST(ContactProcedure, NoAnswerEndsByTheRules)
{
    struct Case {
        const char* legend;
        bool withPort;
        ContactTiming timing;
        int closeAtTick;
        HeadlessProgress::End end;
        int getIntervals;  // sent on the wire (or attempted, without a port)
        bool told;         // the user is told that no connection was made
    };
    const QList<Case> cases = {
        {"tries run out while the display runs: 1 + 8 sends, user told", true,
         timing(20, 10, 8, 1000, 10), -1, HeadlessProgress::End::Request, 9, true},
        {"a smaller limit of tries is kept", true,
         timing(20, 10, 2, 1000, 10), -1, HeadlessProgress::End::Request, 3, true},
        {"display ends by itself first: quiet end after one send", true,
         timing(2000, 5000, 8, 5, 20), -1, HeadlessProgress::End::Itself, 1, false},
        {"user closes the display: quiet end after one send", true,
         timing(2000, 5000, 8, 1000, 20), 3, HeadlessProgress::End::User, 1, false},
        {"no port: nothing is sent, the tries still run out", false,
         timing(20, 10, 8, 1000, 10), -1, HeadlessProgress::End::Request, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TestPty pty;  // nobody answers on it
        ASSERT_TRUE(pty.ok());
        ContactRig rig;
        if (c.withPort) {
            ASSERT_TRUE(rig.openOn(pty.path()));
        }
        rig.link.setContactTiming(c.timing);
        rig.link.signalContact();  // stale: the procedure resets the event first

        HeadlessProgress progress;
        progress.closeAtTick = c.closeAtTick;
        {
            Watchdog watchdog(60s);
            rig.link.runContact(progress);
        }
        EXPECT_EQ(progress.end, c.end);
        EXPECT_EQ(rig.stringSent, c.withPort ? c.getIntervals : 0);
        EXPECT_EQ(rig.sentOffUiThread, 0);
        EXPECT_EQ(countGetInterval(pty.read(c.getIntervals * 14, 20000)), c.getIntervals);
        EXPECT_EQ(progress.notes, c.told ? QStringList{kNoContactText} : QStringList{});
        EXPECT_FALSE(progress.notifiedOffUiThread);
    }
}

// The display ending while the worker is inside a send hand-off must not
// deadlock: the user-interface thread keeps serving until the worker has left.
// The worker's first send always needs the user-interface thread, so a
// display that ends before serving any event forces that case.
TEST(ContactProcedure, DisplayEndingBeforeTheFirstSendWasServedDoesNotDeadlock)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    ContactRig rig;
    ASSERT_TRUE(rig.openOn(pty.path()));
    rig.link.setContactTiming(timing(2000, 5000, 8, 140, 1000));
    HeadlessProgress progress;
    progress.returnAtOnce = true;
    {
        Watchdog watchdog(30s);
        rig.link.runContact(progress);
    }
    EXPECT_EQ(rig.stringSent, 1);
    EXPECT_EQ(rig.sentOffUiThread, 0);
    EXPECT_EQ(countGetInterval(pty.read(14, 20000)), 1);
    EXPECT_TRUE(progress.notes.isEmpty());
}

TEST(ContactProcedure, EndingWhileTheWorkerSendsNeverHangs)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    ContactRig rig;
    ASSERT_TRUE(rig.openOn(pty.path()));
    Watchdog watchdog(120s);
    for (int round = 0; round < 100; ++round) {
        // Sends every millisecond or two; the display lasts a few of them.
        rig.link.setContactTiming(timing(1, 1, 8, round % 4, 1));
        HeadlessProgress progress;
        rig.link.runContact(progress);
        EXPECT_NE(progress.end, HeadlessProgress::End::None);
        pty.read(4096, 0);  // keep the pty's buffer from filling
    }
    EXPECT_EQ(rig.sentOffUiThread, 0);
}

TEST(AutoResetEventTest, EachSignalWakesOneWaitAndResetDropsIt)
{
    AutoResetEvent event;
    EXPECT_FALSE(event.waitFor(10ms));

    event.set();  // nobody waits: stays pending
    EXPECT_TRUE(event.waitFor(0ms));
    EXPECT_FALSE(event.waitFor(10ms));  // consumed

    event.set();
    event.reset();
    EXPECT_FALSE(event.waitFor(10ms));

    std::atomic<int> woken{0};
    std::thread waiter([&] {
        if (event.waitFor(10s))
            ++woken;
    });
    std::this_thread::sleep_for(20ms);
    event.set();
    waiter.join();
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(event.waitFor(0ms));
}

#include "contact_test.moc"
