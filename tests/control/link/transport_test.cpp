// The serial transport: framing and trigger reporting from raw bytes, and the
// port itself over a real pseudo-terminal (settings, exact bytes written,
// bursts, the device going away, ports that cannot be opened, port checks).

#include "control/link/CApax.h"
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"
#include "control/link/PortTable.h"
#include "tests/control/link/LinkTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

using kel::test::pumpFor;
using kel::test::pumpUntil;
using kel::test::TestPty;

namespace {

// One TriggerNotify report; the defaulted == lets EXPECT_EQ compare whole lists of reports against
// the expected ones.
struct Caught {
    int index;
    QByteArray packet;
    int length;
    bool operator==(const Caught&) const = default;
};

// Found by googletest through argument lookup, so a failing comparison prints each report as
// index, packet text and length instead of raw object bytes.
void PrintTo(const Caught& c, std::ostream* os)
{
    *os << "{" << c.index << ", \"" << c.packet.toStdString() << "\", " << c.length << "}";
}

// A transport with the sensor's 26 triggers that records what it reports.
struct Transport {
    // The transport under test; constructed without a port, so ProcessIncoming can be fed bytes
    // directly.
    CApax apax;
    // Every TriggerNotify, in the order it was emitted.
    QList<Caught> caught;
    // Every portError message, so tests can check that a fault is told exactly once.
    QStringList errors;

    Transport()
    {
        // Triggers are registered before any bytes arrive, so every case is matched against the
        // same full set.
        for (const QByteArray& pattern : kel::triggerPatterns())
            apax.AddTrigger(pattern);
        QObject::connect(&apax, &CApax::TriggerNotify, [this](int index, const QByteArray& packet, int length) {
            caught.append({index, packet, length});
        });
        QObject::connect(&apax, &CApax::portError, [this](const QString& message) { errors.append(message); });
    }

    // Returns Open's result; on failure the message is expected in both errors and
    // apax.errorString().
    bool openOn(const QString& path)
    {
        // The table gives the path a port number, and the transport is pointed at it by number;
        // the cast matches SetPortNumber's short parameter.
        apax.SetPortNumber(short(PortTable::instance().addExplicit(path)));
        return apax.Open();
    }
};

// The expected length is taken from the bytes themselves, so embedded NUL bytes are counted in it.
Caught packet(int index, const QByteArray& bytes)
{
    return {index, bytes, int(bytes.size())};
}

struct FramingCase {
    const char* legend;
    QList<QByteArray> chunks;
    QList<Caught> expected;
};

// A complete measurement line with its CR LF, as the sensor sends it.
const QByteArray kMeas = "MEASUREMENT\t4821\t1234\tOxygen:\t250.1\tSaturation:\t95.2\tTemperature:\t20.3\r\n";

}  // namespace

TEST(TransportFraming, ReportsEachCaughtLineOnceWithItsTriggerIndex)
{
    const QList<FramingCase> cases = {
        {"measurement line carrying the model number is caught once, as index 0",
         {kMeas}, {packet(0, kMeas)}},
        {"lower-case start text is caught", {"measurement\tx\r\n"}, {packet(0, "measurement\tx\r\n")}},
        {"a line cut across reads is reported when its line feed arrives",
         {"Inter", "val\t4821\t12", "34\t2\r", "\n"}, {packet(20, "Interval\t4821\t1234\t2\r\n")}},
        {"two lines in one read, in order",
         {"#\r\nProtect\t4821\t1234\t0\r\n"}, {packet(1, "#\r\n"), packet(5, "Protect\t4821\t1234\t0\r\n")}},
        {"leading garbage: the packet starts at the start text",
         {"\x01\xff" "zzInterval\t4821\t1234\t2\r\n"}, {packet(20, "Interval\t4821\t1234\t2\r\n")}},
        {"a line caught by no trigger is dropped", {"hello there\r\n", "#\r\n"}, {packet(1, "#\r\n")}},
        {"the prompt must end the line", {"#x\r\n"}, {}},
        {"NUL bytes stay in the packet; its length counts them",
         {kel::test::bytes("SYNTAX\0ERROR\r\n")}, {packet(2, kel::test::bytes("SYNTAX\0ERROR\r\n"))}},
        {"bytes without a line feed are held back", {"K1Coef\t4821\t1234\t0.5"}, {}},
    };
    // A fresh Transport per case keeps bytes held back by one case from leaking into the next.
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.legend);
        Transport t;
        for (const QByteArray& chunk : c.chunks)
            t.apax.ProcessIncoming(chunk);
        // Comparing whole lists checks order and count as well, so a duplicate or missing report
        // fails the case.
        EXPECT_EQ(t.caught, c.expected);
    }
}

TEST(TransportFraming, LineThatNeverEndsStaysBounded)
{
    Transport t;
    // 256 chunks of 4096 bytes give 1,048,576 bytes, none of them a line feed.
    const QByteArray chunk(4096, 'x');
    for (int i = 0; i < 256; ++i)  // 1 MiB without a line feed
        t.apax.ProcessIncoming(chunk);
    EXPECT_TRUE(t.caught.isEmpty());
    // The framer keeps at most kMaxPending bytes pending, so at least 1,048,576 minus kMaxPending
    // must have been counted as dropped.
    EXPECT_GE(t.apax.droppedBytes(), quint64(256 * 4096 - kel::LineFramer::kMaxPending));

    // The stream recovers at the next line feed.
    t.apax.ProcessIncoming("\r\nSYNTAX ERROR\r\n");
    // The first CR LF ends the overlong junk line; the line after it must still be caught whole,
    // as index 2.
    EXPECT_EQ(t.caught, QList<Caught>{packet(2, "SYNTAX ERROR\r\n")});
}

TEST(TransportPort, OpensAt9600EightNoneOneWithoutFlowControl)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport t;
    ASSERT_TRUE(t.openOn(pty.path())) << t.apax.errorString().toStdString();
    EXPECT_TRUE(t.apax.IsOpen());

    // The master reports the terminal settings the program gave the line.
    termios tio{};
    // The master side reads back the attributes that Open set on the slave side of the pty.
    ASSERT_EQ(tcgetattr(pty.masterFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(cfgetispeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_TRUE(t.errors.isEmpty());
}

TEST(TransportPort, SendWritesTheTextWithCrLfAndNothingElse)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport t;
    ASSERT_TRUE(t.openOn(pty.path()));

    EXPECT_TRUE(t.apax.Send("Get_Interval"));
    EXPECT_TRUE(t.apax.Send("Set_Interval(30)"));
    // Both commands arrive back to back, each ended only by CR LF, with nothing added before or
    // between them.
    EXPECT_EQ(pty.read(32, 20000), QByteArray("Get_Interval\r\nSet_Interval(30)\r\n"));

    t.apax.Close();
    // After Close, Send refuses, and the short read confirms that no bytes reached the far side.
    EXPECT_FALSE(t.apax.Send("Save"));
    EXPECT_EQ(pty.read(1, 100), QByteArray());
}

TEST(TransportPort, BurstLargerThanTheReadBufferArrivesWholeAndInOrder)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport t;
    ASSERT_TRUE(t.openOn(pty.path()));

    QByteArray burst;
    QList<Caught> expected;
    // The 300 lines together are larger than the read buffer named in the test, so they take
    // several reads to arrive.
    for (int i = 0; i < 300; ++i) {
        const QByteArray line = "Interval\t4821\t1234\t" + QByteArray::number(i) + "\r\n";
        burst += line;
        expected.append(packet(20, line));
    }
    ASSERT_TRUE(pty.write(burst));
    EXPECT_TRUE(pumpUntil([&] { return t.caught.size() >= expected.size(); }, 20000));
    EXPECT_EQ(t.caught, expected);
}

TEST(TransportPort, LinesCutAcrossWritesOverThePort)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport t;
    ASSERT_TRUE(t.openOn(pty.path()));

    ASSERT_TRUE(pty.write("measurement\tOxy"));
    // Pumping gives the port time to deliver the partial line, so an empty list shows the line was
    // held back, not merely left unread.
    pumpFor(50);
    EXPECT_TRUE(t.caught.isEmpty());
    ASSERT_TRUE(pty.write("gen:\t1\r\n#\r\n"));
    EXPECT_TRUE(pumpUntil([&] { return t.caught.size() >= 2; }, 20000));
    EXPECT_EQ(t.caught, (QList<Caught>{packet(0, "measurement\tOxygen:\t1\r\n"), packet(1, "#\r\n")}));
}

TEST(TransportPort, VanishedDeviceIsReportedOnceAndClosed)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    const QString path = pty.path();
    Transport t;
    ASSERT_TRUE(t.openOn(path));
    ASSERT_TRUE(t.apax.Send("Get_Interval"));

    // The slave disappears while the port is open; the transport must notice this from events
    // alone.
    pty.unplug();
    ASSERT_TRUE(pumpUntil([&] { return !t.errors.isEmpty(); }, 20000));
    EXPECT_TRUE(t.errors.first().contains(path)) << t.errors.first().toStdString();
    EXPECT_TRUE(t.errors.first().contains("gone")) << t.errors.first().toStdString();
    // The signalled message and errorString must match, so a caller can use either one.
    EXPECT_EQ(t.apax.errorString(), t.errors.first());
    EXPECT_FALSE(t.apax.IsOpen());
    EXPECT_FALSE(t.apax.Send("Get_Interval"));

    // Neither the error storm of the dead port nor the path watch reports it again.
    pumpFor(1200);
    EXPECT_EQ(t.errors.size(), 1);
}

TEST(TransportPort, PortThatCannotBeOpenedIsReportedNamingTheDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("not-a-serial-port");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain file\n");
    }
    const QString missing = dir.filePath("no-such-device");
    // A missing path, a plain file and a directory each fail in their own way, but each must give
    // exactly one message naming the path.
    for (const QString& path : {missing, file, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        Transport t;
        EXPECT_FALSE(t.openOn(path));
        ASSERT_EQ(t.errors.size(), 1);
        EXPECT_TRUE(t.errors.first().contains(path)) << t.errors.first().toStdString();
        EXPECT_EQ(t.apax.errorString(), t.errors.first());
        EXPECT_FALSE(t.apax.IsOpen());
        EXPECT_FALSE(t.apax.Send("Get_Interval"));
    }

    // No number, or a number that names no device.
    for (short number : {short(0), short(PortTable::kMaxPort + 1)}) {
        Transport t;
        t.apax.SetPortNumber(number);
        EXPECT_FALSE(t.apax.Open());
        EXPECT_EQ(t.errors.size(), 1);
        EXPECT_FALSE(t.apax.errorString().isEmpty());
        EXPECT_FALSE(t.apax.Send("Get_Interval"));
    }
}

TEST(TransportPort, PortChecksTellWhetherTheNumberedDeviceExistsAndOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("plain");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    PortTable& table = PortTable::instance();
    const int ptyNumber = table.addExplicit(pty.path());
    const int fileNumber = table.addExplicit(file);
    const int missingNumber = table.addExplicit(dir.filePath("missing"));

    CApax apax;
    // Per these expectations, PortCheckA holds for anything present at the path, including a plain
    // file, while PortCheckB holds only where the device really opens as a port.
    EXPECT_TRUE(apax.PortCheckA(ptyNumber));
    EXPECT_TRUE(apax.PortCheckB(ptyNumber));
    EXPECT_TRUE(apax.PortCheckA(fileNumber));
    EXPECT_FALSE(apax.PortCheckB(fileNumber));
    EXPECT_FALSE(apax.PortCheckA(missingNumber));
    EXPECT_FALSE(apax.PortCheckB(missingNumber));
    EXPECT_FALSE(apax.PortCheckA(0));
    EXPECT_FALSE(apax.PortCheckA(PortTable::kMaxPort + 1));

    // The port in use counts as usable.
    apax.SetPortNumber(short(ptyNumber));
    ASSERT_TRUE(apax.Open());
    // PortCheckB stays true even while this same transport holds the port open.
    EXPECT_TRUE(apax.PortCheckB(ptyNumber));
}

TEST(PortTableTest, NumbersAreStableAndItemTextsKeepTheComForm)
{
    PortTable& table = PortTable::instance();
    // PortTable is a process-wide singleton that other tests also fill, so only relative numbers
    // are checked: a new path gets the next number, and a path added again keeps its number.
    const int a = table.addExplicit("/dev/kel-test-a", "first");
    const int b = table.addExplicit("/dev/kel-test-b");
    ASSERT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(table.addExplicit("/dev/kel-test-a"), a);
    table.refresh();  // the system's devices come after, never renumbering these
    EXPECT_EQ(table.numberOf("/dev/kel-test-a"), a);
    EXPECT_EQ(table.numberOf("/dev/kel-test-b"), b);
    EXPECT_EQ(table.devicePath(b), "/dev/kel-test-b");
    EXPECT_EQ(table.numberOf("/dev/kel-test-unknown"), 0);
    EXPECT_TRUE(table.devicePath(0).isEmpty());

    EXPECT_EQ(table.itemText(a), QStringLiteral("COM%1  /dev/kel-test-a (first)").arg(a));
    EXPECT_EQ(table.itemText(b), QStringLiteral("COM%1  /dev/kel-test-b").arg(b));
    // The port dialog reads the number from the fourth character on.
    EXPECT_EQ(table.itemText(b).mid(3).section(' ', 0, 0).toInt(), b);
    EXPECT_TRUE(table.numbers().contains(a));
    EXPECT_LE(table.numbers().size(), PortTable::kMaxPort);
}

TEST(TransportPort, BurstLargerThanThePortsBufferWaitsAndGoesOutWholeInOrder)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport t;
    ASSERT_TRUE(t.openOn(pty.path()));
    QList<QByteArray> handed;
    // lineSent fires when a queued line is actually handed to the port, not when Send accepts it.
    QObject::connect(&t.apax, &CApax::lineSent, [&](const QByteArray& text) { handed.append(text); });

    // Far more than a pty holds while nobody reads its other side.
    QByteArray expected;
    QList<QByteArray> lines;
    for (int i = 0; i < 20000; ++i) {
        lines.append("Get_Interval_" + QByteArray::number(i));
        expected += lines.last() + "\r\n";
    }
    for (const QByteArray& line : lines)
        ASSERT_TRUE(t.apax.Send(line)) << "a full buffer is no device error";
    // A nonzero backlog together with fewer lineSent reports than lines shows that the lines are
    // really queued.
    EXPECT_GT(t.apax.BytesToWrite(), 0);
    EXPECT_LT(handed.size(), lines.size());

    // The far side reads: everything arrives once, in order, and each line is
    // reported as handed over exactly once.
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Processing events lets the transport write more as the reader drains the master; reading in
    // turn frees room in the pty.
    while (got.size() < expected.size() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        got += pty.read(1, 5);
    }
    EXPECT_EQ(got.size(), expected.size());
    // EXPECT_TRUE keeps a failure from printing two arrays of several hundred kilobytes.
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(handed, lines);
    EXPECT_EQ(t.apax.BytesToWrite(), 0);
    EXPECT_TRUE(t.errors.isEmpty()) << t.errors.join('\n').toStdString();
    EXPECT_TRUE(t.apax.IsOpen());
}

TEST(TransportPort, DeviceGivenByALinkIsWatchedThroughItsTarget)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("by-id-sensor");
    ASSERT_TRUE(QFile::link(pty.path(), link));
    Transport t;
    ASSERT_TRUE(t.openOn(link)) << t.apax.errorString().toStdString();

    // Only the name goes away (udev renaming, a tidy-up): the device lives on.
    ASSERT_TRUE(QFile::remove(link));
    pumpFor(1200);
    EXPECT_TRUE(t.errors.isEmpty()) << t.errors.join('\n').toStdString();
    EXPECT_TRUE(t.apax.IsOpen());
    ASSERT_TRUE(pty.write("#\r\n"));
    EXPECT_TRUE(pumpUntil([&] { return !t.caught.isEmpty(); }, 20000));

    // The device itself going away still is an unplug, reported by the name given.
    pty.unplug();
    ASSERT_TRUE(pumpUntil([&] { return !t.errors.isEmpty(); }, 20000));
    // The loss is reported under the name that was given to open the port, not under the link's
    // target.
    EXPECT_TRUE(t.errors.first().contains(link)) << t.errors.first().toStdString();
    EXPECT_TRUE(t.apax.Lost());
}

TEST(TransportPort, PortHeldByAnotherProgramSaysSo)
{
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    Transport holder;
    // The holder keeps the pty open, so a second open of the same device has to be refused as
    // busy.
    ASSERT_TRUE(holder.openOn(pty.path()));
    Transport t;
    EXPECT_FALSE(t.openOn(pty.path()));
    ASSERT_EQ(t.errors.size(), 1);
    EXPECT_EQ(t.errors.first(), pty.path() + " is in use by another program");
}

TEST(TransportFraming, OverlongLinesAreToldOncePerStreakAndCounted)
{
    Transport t;
    int notices = 0;
    QObject::connect(&t.apax, &CApax::lineOverlong, [&] { ++notices; });
    // Each line is kMaxPending + 10 'Z' bytes followed by "SYNTAX ERROR\r\n", which is 14 bytes.
    const QByteArray longLine = QByteArray(kel::LineFramer::kMaxPending + 10, 'Z') + "SYNTAX ERROR\r\n";
    t.apax.ProcessIncoming(longLine + longLine);
    // Two overlong lines in a row form one streak, so they produce a single notice.
    EXPECT_EQ(notices, 1);
    t.apax.ProcessIncoming("#\r\n" + longLine);
    // "#\r\n" is a normal line and ends the streak, so the third overlong line produces a second
    // notice.
    EXPECT_EQ(notices, 2);
    // The counter counts lines, not notices: 3 lines, against 2 notices.
    EXPECT_EQ(t.apax.overlongLines(), 3u);
    // Each overlong line costs 22 bytes, so 3 lines cost 66 in total.
    EXPECT_EQ(t.apax.droppedBytes(), 3u * (10 + 12));
    // Their tails still count: the trigger text near the end was caught.
    EXPECT_EQ(t.caught.size(), 4);
}

TEST(TransportPort, PortTheUserMayNotOpenNamesTheGroupToJoin)
{
    // Changing user ids in the child requires running as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to become another user for the check";
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    const QByteArray device = QFile::encodeName(pty.path());
    // Mode 0660 leaves access to the owner and the owning group only.
    ASSERT_EQ(::chmod(device.constData(), 0660), 0);
    struct stat st {};
    ASSERT_EQ(::stat(device.constData(), &st), 0);
    // The group name is looked up so the test can check that the message names it.
    const struct group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const QString group = QString::fromLocal8Bit(owner->gr_name);

    // A child process that is not in that group tries to open the port.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child drops all supplementary groups and changes its group and user ids before opening;
    // exit 2 means the switch failed, 1 that the port opened, and 0 that it was refused.
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        CApax apax;
        apax.SetPortNumber(short(PortTable::instance().addExplicit(pty.path())));
        const bool opened = apax.Open();
        const QByteArray message = apax.errorString().toUtf8();
        // The error text is passed to the parent over the pipe; _exit right after it skips the
        // child's copies of the parent's objects.
        [[maybe_unused]] const auto n = ::write(out[1], message.constData(), size_t(message.size()));
        ::_exit(opened ? 1 : 0);
    }
    ::close(out[1]);
    QByteArray message;
    char buf[512];
    // Reads until end of file, which comes once the child exits, because the parent has already
    // closed its own write end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        message.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const QString text = QString::fromUtf8(message);
    EXPECT_TRUE(text.contains(pty.path())) << text.toStdString();
    EXPECT_TRUE(text.contains("You may not open")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"" + group + "\"")) << text.toStdString();
    // A permission refusal must not be worded as the port being busy.
    EXPECT_FALSE(text.contains("in use")) << text.toStdString();
}
