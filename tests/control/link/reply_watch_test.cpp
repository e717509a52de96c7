// What became of each line sent, with the test as the sensor on a bare
// pseudo-terminal: answers pair with lines in order (taken, refused), a line
// without an answer in time is given up, a line without a port is not sent,
// and lines the sensor never heard (a contact procedure's early tries) do not
// shift the answers onto the wrong lines.
#include "control/link/CApax.h"
#include "control/link/CSensorLink.h"
#include "control/link/PortTable.h"
#include "control/link/ReplyWatch.h"
#include "tests/control/link/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace kel::test;
using Outcome = ReplyWatch::Outcome;

namespace {

class ReplyWatchOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(link.initPort(PortTable::instance().addExplicit(pty.path())));
        // The answers a test writes count as in time however loaded the
        // machine is; the test of a line left unanswered shortens the wait.
        watch.setReplyTimeouts(kInTimeMs, kInTimeMs);
    }
    static constexpr int kInTimeMs = 20000;

    // Waits until every line of the watch has its outcome.
    QList<Outcome> outcomes()
    {
        EXPECT_TRUE(pumpUntil([this] { return watch.pending() == 0; }, 20000));
        QList<Outcome> list;
        for (const ReplyWatch::Result& r : watch.results())
            list << r.outcome;
        return list;
    }

    TestPty pty;
    CSensorLink link;
    ReplyWatch watch{&link};
};

TEST_F(ReplyWatchOnPty, AnswersPairWithTheLinesInOrder)
{
    watch.send("Set_Protect(1)", "Salinity");
    watch.send("Set_Salinity(abc)", "Salinity");
    watch.send("Save", "Salinity");
    pty.read(40, 20000);
    pty.write("#\r\nSYNTAX ERROR\r\n#\r\n");
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::Accepted, Outcome::Refused, Outcome::Accepted}));
    const ReplyWatch::Result* failed = watch.firstFailure();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->step, "Salinity");
    EXPECT_EQ(ReplyWatch::describe(*failed), "The sensor refused \"Set_Salinity(abc)\" (SYNTAX ERROR).");
}

TEST_F(ReplyWatchOnPty, ALineWithoutAnAnswerIsGivenUpAndALateAnswerPairsWithNothing)
{
    watch.setReplyTimeouts(300, 300);
    watch.send("Get_Interval");
    EXPECT_EQ(outcomes(), QList<Outcome>{Outcome::Unanswered});
    pty.write("#\r\n");
    pumpFor(50);
    watch.clear();
    watch.setReplyTimeouts(kInTimeMs, kInTimeMs);
    watch.send("Save");
    pty.read(5, 20000);
    pty.write("#\r\n");
    EXPECT_EQ(outcomes(), QList<Outcome>{Outcome::Accepted});
}

TEST_F(ReplyWatchOnPty, TriesTheSensorNeverHeardDoNotShiftTheAnswers)
{
    // Two tries of a contact procedure go unheard; the third is answered.
    link.send("Get_Interval");
    link.send("Get_Interval");
    link.send("Get_Interval");
    pty.read(36, 20000);
    pty.write("Interval\t4821\t1234\t2\r\n#\r\n");
    watch.send("Set_Interval(0)");
    watch.send("Save");
    pty.read(20, 20000);
    pty.write("#\r\n#\r\n");
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::Accepted, Outcome::Accepted}));
}

TEST(ReplyWatch, WithoutAnOpenPortNothingIsSent)
{
    CSensorLink closed;
    ReplyWatch watch(&closed);
    EXPECT_FALSE(watch.send("Save", "Finish"));
    ASSERT_EQ(watch.results().size(), 1);
    EXPECT_EQ(watch.results().first().outcome, Outcome::NotSent);
    EXPECT_EQ(watch.pending(), 0);
    EXPECT_EQ(ReplyWatch::describe(watch.results().first()), "\"Save\" was not sent: no port is open.");
}

}  // namespace
