// The contact procedure's own timing: the values the product runs with (every
// other contact test replaces them with short ones), and the waits between the
// tries growing by one step each time. A sleeping sensor answers only at its
// next sample, so waits that do not grow, or a display that ends early, give
// up on it before it could answer.

#include "control/link/CSensorLink.h"
#include "control/link/ContactAttempts.h"
#include "control/link/PortTable.h"
#include "tests/control/link/LinkTestSupport.h"

#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using kel::test::TestPty;

namespace {

// A display without a window that writes down what it was asked to show. It
// ends at once, or when the worker asks it to (out of tries or contact made).
class RecordingDisplay : public QObject, public IContactProgress {
public:
    bool endAtOnce = false;
    int seconds = -1;
    int tickMs = -1;
    QStringList notes;

    void run(const QString&, int steps, int tick) override
    {
        seconds = steps;
        tickMs = tick;
        if (endAtOnce)
            return;
        QEventLoop loop;
        {
            std::lock_guard lock(mutex_);
            loop_ = &loop;
            if (closeAsked_)
                return;
        }
        loop.exec();
        std::lock_guard lock(mutex_);
        loop_ = nullptr;
    }

    void requestClose() override
    {
        std::lock_guard lock(mutex_);
        closeAsked_ = true;
        if (loop_)
            QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void notify(const QString& text) override { notes.append(text); }

private:
    std::mutex mutex_;
    QEventLoop* loop_ = nullptr;
    bool closeAsked_ = false;
};

TEST(ContactTiming, TheProductsOwnValues)
{
    const ContactTiming t;
    EXPECT_EQ(t.firstWaitMs, 3000);
    EXPECT_EQ(t.waitStepMs, 5000);
    EXPECT_EQ(t.maxTries, 8);
    EXPECT_EQ(t.dialogSeconds, 140);
    EXPECT_EQ(t.tickMs, 1000);

    // A link nobody has retimed runs with them, and its display is asked for
    // 140 one-second steps.
    CSensorLink link;
    EXPECT_EQ(link.contactTiming().firstWaitMs, 3000);
    EXPECT_EQ(link.contactTiming().waitStepMs, 5000);
    EXPECT_EQ(link.contactTiming().maxTries, 8);
    RecordingDisplay display;
    display.endAtOnce = true;
    link.runContact(display);
    EXPECT_EQ(display.seconds, 140);
    EXPECT_EQ(display.tickMs, 1000);
}

// A link on a pty nobody answers on, with a short schedule of three
// retries, and the moments its sends went out.
struct SilentSensorRig {
    TestPty pty;
    CSensorLink link;
    ContactTiming timing;
    QElapsedTimer clock;
    QList<qint64> sentAtNs;

    SilentSensorRig()
    {
        timing.firstWaitMs = 40;
        timing.waitStepMs = 60;
        timing.maxTries = 3;
        timing.dialogSeconds = 1000;
        timing.tickMs = 1000;
        clock.start();
        QObject::connect(&link, &CSensorLink::stringSent, [this] { sentAtNs.append(clock.nsecsElapsed()); });
    }
    bool open() { return pty.ok() && link.initPort(PortTable::instance().addExplicit(pty.path())); }

    // Each wait at least one step longer than the one before, less what the
    // timer may fire early (percent).
    void expectGrowingWaits(int earlyPercent) const
    {
        ASSERT_EQ(sentAtNs.size(), 1 + timing.maxTries);
        for (int k = 1; k < sentAtNs.size(); ++k) {
            const qint64 askedNs = qint64(timing.firstWaitMs + (k - 1) * timing.waitStepMs) * 1000000;
            EXPECT_GE(sentAtNs[k] - sentAtNs[k - 1], askedNs * (100 - earlyPercent) / 100) << "wait before try " << k + 1;
        }
    }
};

// Each wait is one step longer than the one before; measured between the
// sends as the port gets them. The waits can only come out longer than asked
// on a busy machine, so only lower bounds are checked.
TEST(ContactTiming, EachWaitIsOneStepLongerThanTheLast)
{
    SilentSensorRig rig;
    ASSERT_TRUE(rig.open());
    rig.link.setContactTiming(rig.timing);
    RecordingDisplay display;
    rig.link.runContact(display);

    rig.expectGrowingWaits(0);
    EXPECT_EQ(display.notes.size(), 1) << "out of tries: the user is told";
    EXPECT_EQ(rig.pty.read(4 * 14, 20000).count("Get_Interval\r\n"), 4);
}

// The form on the event loop keeps the same schedule, tells the user once
// when its tries run out, and sends nothing once stopped.
TEST(ContactTiming, TheFormOnTheEventLoopKeepsTheSameSchedule)
{
    SilentSensorRig rig;
    ASSERT_TRUE(rig.open());
    ContactAttempts contact(rig.link);
    contact.setTiming(rig.timing);
    QList<int> told;
    QEventLoop loop;
    QObject::connect(&contact, &ContactAttempts::timeUp, [&](int sends) {
        told.append(sends);
        QTimer::singleShot(300, &loop, &QEventLoop::quit);  // long enough to see a further send
    });
    contact.start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();

    rig.expectGrowingWaits(10);  // Qt's coarse timers fire up to 5 % early, and round to whole ms
    EXPECT_EQ(told, QList<int>{1 + rig.timing.maxTries});

    // Stopped at once after a start: the first line goes, no further one.
    rig.sentAtNs.clear();
    contact.start();
    contact.stop();
    QTimer::singleShot(rig.timing.firstWaitMs * 3, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(rig.sentAtNs.size(), 1);
    EXPECT_EQ(told.size(), 1);
}

}  // namespace
