// The simulator over its real pseudo-terminal, opened with plain POSIX calls
// the way a serial port is opened, and the kelsim program around it.
#include "simulator/SensorSimulator.h"
#include "tests/simulator/MeasurementLineCheck.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cctype>
#include <cmath>
#include <functional>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The client side of the device, reads split into lines at LF. With
// makeRaw false it keeps the terminal settings the simulator left, which
// must already be raw (no echo, no CR translation).
class Client {
public:
    // Opens read-write and non-blocking, so send and fill do all their waiting through poll.
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. A failed open leaves
    // fd_ at -1, which isOpen reports and every later call carries.
    explicit Client(const QString& path, bool makeRaw = true)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // When makeRaw is false the settings stay as found. An echoing or CR-translating terminal
        // would then hand readLine the echoed command or altered line ends, so those tests check
        // the simulator's own terminal setup.
        if (fd_ >= 0 && makeRaw) {
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    // close resets fd_ to -1, so close followed by the destructor closes the descriptor once.
    ~Client() { close(); }
    bool isOpen() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Writes until every byte is out. On EAGAIN (the pty buffer is full) it waits up to 1 s for
    // room and tries again, so a 200000-byte send goes out in pieces as the simulator drains it.
    // Any other failure returns with the rest unsent.
    void send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (errno == EAGAIN)
                waitFor(POLLOUT, 1000);
            else
                return;
        }
    }

    // The next line including its LF; empty on timeout or hang-up.
    QByteArray readLine(int timeoutMs = 20000)
    {
        // One deadline covers every partial read, so a line arriving in many chunks still gets
        // timeoutMs in total. For example, readLine(300) on a silent device returns empty after
        // about 300 ms.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const qsizetype lf = buffer_.indexOf('\n');
            if (lf >= 0) {
                // Only the first line is taken. If one read brought "Interval...\r\n#\r\n", the
                // prompt stays in buffer_ for the next call.
                const QByteArray line = buffer_.left(lf + 1);
                buffer_.remove(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // An empty result means the deadline passed or fill saw no data or a hang-up. Tests
            // compare against QByteArray() to assert that nothing was sent.
            if (left.count() <= 0 || !fill(int(left.count())))
                return {};
        }
    }

    // True when the device hung up (the other side went away).
    bool hungUp(int timeoutMs)
    {
        // Polls in 50 ms steps. A read of 0, or a read failing with anything but EAGAIN, also
        // counts as a hang-up besides POLLHUP/POLLERR. Data that still arrives is read and dropped
        // so the loop can see the end behind it.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                if (p.revents & (POLLHUP | POLLERR))
                    return true;
                char buf[256];
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    return true;
            }
        }
        // The whole timeout passed with the device still there.
        return false;
    }

private:
    // True only when one of the requested events came back. A hang-up reported alone fails the
    // mask test, so readLine treats it like a timeout.
    bool waitFor(short events, int timeoutMs)
    {
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & events);
    }
    bool fill(int timeoutMs)
    {
        if (!waitFor(POLLIN, timeoutMs))
            return false;
        // At most 4096 bytes per call, so the 100022-byte endless line in the fault test takes
        // about 25 fills within one readLine.
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        buffer_.append(buf, n);
        return true;
    }

    // -1 whenever the device is closed or failed to open.
    int fd_ = -1;
    // Bytes read but not yet returned by readLine, possibly ending in a partial line.
    QByteArray buffer_;
};

// Interval 0 keeps measurement lines from interleaving with replies, and the fixed seed makes the
// simulated values repeat from run to run.
SimulatorOptions quietOptions()
{
    SimulatorOptions o;
    o.intervalSeconds = 0; // no measurement lines between replies
    o.seed = 7;
    return o;
}

// Reads lines until one that is not a measurement line.
QByteArray nextNonMeasurement(Client& c)
{
    // A timeout yields an empty line, which does not start with MEASUREMENT, so the loop ends
    // instead of spinning.
    for (;;) {
        const QByteArray line = c.readLine();
        if (!line.startsWith("MEASUREMENT"))
            return line;
    }
}

} // namespace

TEST(SensorSimulator, AnswersCommandsOverThePtyAndRecordsThem)
{
    SensorSimulator sim(quietOptions());
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    EXPECT_TRUE(sim.devicePath().startsWith("/dev/"));
    // makeRaw false: the replies below only match if the simulator left the terminal raw.
    Client c(sim.devicePath(), false);
    ASSERT_TRUE(c.isOpen());

    // Each exchange: what is sent, then the lines expected back in order.
    struct Exchange { QByteArray send; QList<QByteArray> expect; };
    // A refusal replies SYNTAX ERROR with no prompt; an accepted command ends with "#". The first
    // Set_CalAirPressure is refused and the same line is accepted after Set_Protect(1). A bare LF
    // ends a command as CRLF does.
    const Exchange exchanges[] = {
        {"Get_Interval\r\n", {"Interval\t4821\t1234\t0\r\n", "#\r\n"}},
        {"Get_Protect\n", {"Protect\t4821\t1234\t0\r\n", "#\r\n"}},
        {"Set_CalAirPressure(1000.000000)\r\n", {"SYNTAX ERROR\r\n"}},
        {"Set_Protect(1)\r\n", {"#\r\n"}},
        {"Set_CalAirPressure(1000.000000)\r\n", {"#\r\n"}},
        {"Get_CalAirPressure\r\n", {"CalAirPressure\t4821\t1234\t1000.000000\r\n", "#\r\n"}},
        {"Save\r\n", {"#\r\n"}},
        {"Set_CalAirPressure(990)\r\n", {"SYNTAX ERROR\r\n"}},
        {"What\r\n", {"SYNTAX ERROR\r\n"}},
    };
    // Lines are read strictly in order, and a mismatch names the command it followed.
    for (const auto& e : exchanges) {
        c.send(e.send);
        for (const auto& line : e.expect)
            EXPECT_EQ(c.readLine(), line) << "after " << e.send.trimmed().constData();
    }
    // A refused command gets no prompt: the next line belongs to the next command.
    c.send("Get_Interval\r\n");
    EXPECT_EQ(c.readLine(), "Interval\t4821\t1234\t0\r\n");

    // Ten commands: nine from the table plus the last Get_Interval. Index 2 is the refused
    // Set_CalAirPressure, so refused commands are recorded as well.
    ASSERT_TRUE(sim.waitForCommands(10, 20000));
    const auto commands = sim.commandsReceived();
    EXPECT_EQ(commands.first(), "Get_Interval");
    EXPECT_EQ(commands[2], "Set_CalAirPressure(1000.000000)");
    EXPECT_EQ(sim.property("CalAirPressure"), QList<QByteArray>{"1000.000000"});
}

TEST(SensorSimulator, GetAllSendsEveryPropertyLineThenOnePrompt)
{
    SensorSimulator sim(quietOptions());
    ASSERT_TRUE(sim.start());
    Client c(sim.devicePath());
    c.send("Get_All\r\n");
    QList<QByteArray> names;
    // value(0) yields an empty name for a missing or timed-out line instead of failing out of
    // range.
    for (int i = 0; i < 21; ++i)
        names.append(c.readLine().split('\t').value(0));
    EXPECT_EQ(names, (QList<QByteArray>{
        "Protect", "PhaseCoef", "TempCoef", "FoilNo", "C0Coef", "C1Coef", "C2Coef", "C3Coef", "C4Coef",
        "Salinity", "CalAirPhase", "CalAirTemp", "CalAirPressure", "CalZeroPhase", "CalZeroTemp",
        "Interval", "Output", "f1", "f2", "K0Coef", "K1Coef"}));
    EXPECT_EQ(c.readLine(), "#\r\n");
    // 300 ms of silence shows that Get_All ends with exactly one prompt.
    EXPECT_EQ(c.readLine(300), QByteArray()) << "nothing after the prompt";
}

TEST(SensorSimulator, SendsMeasurementLinesAtTheScaledInterval)
{
    SimulatorOptions o;
    o.intervalSeconds = 2;
    // Interval 2 s times scale 0.05 is 0.1 s between samples.
    o.timeScale = 0.05; // a sample every 100 ms
    o.seed = 3;
    SensorSimulator sim(o);
    const auto before = Clock::now();
    ASSERT_TRUE(sim.start());
    Client c(sim.devicePath());

    for (int i = 0; i < 5; ++i) {
        const QByteArray line = c.readLine();
        const std::optional<kel::test::LineValues> values = kel::test::measurementValues(line, "1234");
        ASSERT_TRUE(values) << line.constData();
        // oxygen / saturation × 100 is the oxygen at full saturation. For example, 250 µM at 90 %
        // gives about 277.8 µM, inside the bounds below.
        const auto [oxygen, saturation, temperature] = *values;
        kel::test::expectSimulatedWater(*values);
        // Fresh water at 15-22 °C holds about 270-316 µM when saturated.
        EXPECT_GT(oxygen / saturation * 100.0, 265.0);
        EXPECT_LT(oxygen / saturation * 100.0, 320.0);
    }
    // Samples are due at 100, 200, ... ms after start, never earlier.
    EXPECT_GE(Clock::now() - before, 500ms);
}

TEST(SensorSimulator, SetIntervalStartsAndStopsSamplingAtOnce)
{
    SimulatorOptions o = quietOptions();
    // With the interval later set to 1, samples come every 50 ms.
    o.timeScale = 0.05;
    SensorSimulator sim(o);
    ASSERT_TRUE(sim.start());
    Client c(sim.devicePath());

    EXPECT_EQ(c.readLine(400), QByteArray()) << "interval 0 sends nothing";
    c.send("Set_Interval(1)\r\n");
    EXPECT_EQ(c.readLine(), "#\r\n");
    // The prompt comes before the first sample, so sampling begins only after the reply.
    EXPECT_TRUE(c.readLine().startsWith("MEASUREMENT\t4821\t1234\t"));
    EXPECT_TRUE(c.readLine().startsWith("MEASUREMENT"));
    c.send("Set_Interval(0)\r\n");
    // Samples may arrive before the reply to Set_Interval(0), so they are skipped.
    EXPECT_EQ(nextNonMeasurement(c), "#\r\n");
    EXPECT_EQ(c.readLine(400), QByteArray());
    EXPECT_EQ(sim.property("Interval"), QList<QByteArray>{"0"});
}

TEST(SensorSimulator, SleepingSensorAnswersOnlyWhenItsNextSampleIsDue)
{
    SimulatorOptions o;
    o.sleepMode = true;
    o.intervalSeconds = 10;
    // A sample every 3 s, awake for 1.5 s after it and after each line it
    // answers: windows wide enough for a test thread a loaded machine holds up.
    o.timeScale = 0.3;
    // Interval 10 × 0.3 is a sample every 3 s, and awake 5 × 0.3 keeps it awake 1.5 s.
    o.awakeSeconds = 5;
    o.seed = 5;
    SensorSimulator sim(o);
    ASSERT_TRUE(sim.start());
    Client c(sim.devicePath());

    // Asleep from start: the command is heard, held, and answered after the first sample.
    c.send("Get_Interval\r\n");
    // Confirms the command was received, so the late reply below shows it was held, not unheard.
    ASSERT_TRUE(sim.waitForCommands(1, 20000));
    EXPECT_TRUE(c.readLine().startsWith("MEASUREMENT"));
    EXPECT_EQ(c.readLine(), "Interval\t4821\t1234\t10\r\n");
    EXPECT_EQ(c.readLine(), "#\r\n");

    // Awake right after the sample: answered before the next one.
    c.send("Get_Protect\r\n");
    EXPECT_EQ(c.readLine(), "Protect\t4821\t1234\t0\r\n");
    EXPECT_EQ(c.readLine(), "#\r\n");

    // Asleep again once the window has passed (and before the next sample's
    // window has: a line sent then would be answered at once).
    std::this_thread::sleep_for(2000ms);
    // About 5 s after start: the window after the 3 s sample has closed and the next sample is due
    // near 6 s, so the reply waits for it.
    c.send("Get_Output\r\n");
    EXPECT_TRUE(c.readLine().startsWith("MEASUREMENT"));
    EXPECT_EQ(c.readLine(), "Output\t4821\t1234\t0\r\n");
    EXPECT_EQ(c.readLine(), "#\r\n");
    // Held commands are recorded once each, in the order they were sent.
    EXPECT_EQ(sim.commandsReceived(), (QList<QByteArray>{"Get_Interval", "Get_Protect", "Get_Output"}));
}

TEST(SensorSimulator, VanishingRemovesTheDeviceAndItsLink)
{
    struct Case { const char* legend; bool byOption; };
    for (const Case& k : {Case{"vanish()", false}, Case{"vanishAfterMs", true}}) {
        SCOPED_TRACE(k.legend);
        QTemporaryDir dir;
        SimulatorOptions o = quietOptions();
        // The link lives in a temporary folder, and the checks below require the simulator itself
        // to remove it.
        o.linkPath = dir.filePath("optode");
        if (k.byOption)
            o.vanishAfterMs = 300;
        SensorSimulator sim(o);
        ASSERT_TRUE(sim.start());
        // With a link path given, devicePath reports the link rather than the pts node.
        EXPECT_EQ(sim.devicePath(), o.linkPath);
        const QString pts = QFileInfo(o.linkPath).symLinkTarget();
        EXPECT_TRUE(pts.startsWith("/dev/pts/")) << pts.toStdString();

        Client c(sim.devicePath());
        ASSERT_TRUE(c.isOpen());
        c.send("Get_Interval\r\n");
        EXPECT_EQ(c.readLine(), "Interval\t4821\t1234\t0\r\n");
        EXPECT_TRUE(sim.clientConnected());

        if (!k.byOption)
            sim.vanish();
        EXPECT_TRUE(c.hungUp(3000));
        EXPECT_FALSE(sim.running());
        EXPECT_FALSE(QFileInfo::exists(o.linkPath));
        EXPECT_FALSE(QFileInfo(o.linkPath).isSymLink());
        // Closing the master removes the pts node, so the symlink's old target must be gone too.
        EXPECT_FALSE(QFileInfo::exists(pts)) << "the pty node goes with its master";
        // inject and stop after vanishing are expected to do nothing more.
        sim.inject("ignored\r\n"); // harmless once gone
        sim.stop();
    }
}

TEST(SensorSimulator, FaultOptionsShapeTheBytesOnTheWire)
{
    // Garbage: non-alphanumeric bytes before each line, the line itself intact.
    {
        SimulatorOptions o = quietOptions();
        o.garbage = true;
        SensorSimulator sim(o);
        ASSERT_TRUE(sim.start());
        Client c(sim.devicePath());
        for (int i = 0; i < 20; ++i) {
            c.send("Get_Interval\r\n");
            const QByteArray reply = c.readLine();
            const qsizetype at = reply.indexOf("Interval\t4821\t1234\t0\r\n");
            ASSERT_GE(at, 1) << "garbage comes first";
            ASSERT_LE(at, 8);
            // The expected line is 22 bytes, so the reply ends right after it. A stray LF in the
            // garbage would have cut the line early and failed the indexOf above.
            EXPECT_EQ(at + 22, reply.size());
            for (qsizetype j = 0; j < at; ++j) {
                const unsigned char b = reply[j];
                EXPECT_FALSE(std::isalnum(b) || b == '#' || b == '\r' || b == '\t' || b == 0) << int(b);
            }
            // The prompt gets its own garbage prefix, so only its end is checked.
            EXPECT_TRUE(c.readLine().endsWith("#\r\n"));
        }
    }
    // Endless line: a long run without a line end that the first real line finishes.
    {
        SimulatorOptions o = quietOptions();
        o.endlessLine = true;
        o.endlessLineBytes = 100000;
        SensorSimulator sim(o);
        ASSERT_TRUE(sim.start());
        Client c(sim.devicePath());
        c.send("Get_Interval\r\n");
        // 20 s for roughly 25 reads of 4096 bytes on a loaded machine.
        const QByteArray first = c.readLine(20000);
        EXPECT_EQ(first, QByteArray(100000, 'Z') + "Interval\t4821\t1234\t0\r\n");
        EXPECT_EQ(c.readLine(), "#\r\n");
    }
    // NUL: right after the temperature value.
    {
        SimulatorOptions o = quietOptions();
        o.intervalSeconds = 1;
        // Interval 1 × 0.05 gives a sample every 50 ms.
        o.timeScale = 0.05;
        o.nulInLine = true;
        SensorSimulator sim(o);
        ASSERT_TRUE(sim.start());
        Client c(sim.devicePath());
        const QByteArray line = c.readLine();
        // The text up to the NUL must end in a two-decimal temperature, and the anchor shows the
        // NUL follows the value directly. fromLatin1 keeps one character per byte.
        EXPECT_TRUE(QRegularExpression("^MEASUREMENT\t.*\tTemperature:\t\\d+\\.\\d\\d$")
                        .match(QString::fromLatin1(line.left(line.indexOf('\0'))))
                        .hasMatch())
            << line.constData();
        // The explicit length 3 is needed because the literal's NUL would otherwise end it.
        EXPECT_TRUE(line.endsWith(QByteArray("\0\r\n", 3)));
    }
}

TEST(SensorSimulator, BoundsAnEndlessClientLineAndKeepsAnswering)
{
    SensorSimulator sim(quietOptions());
    ASSERT_TRUE(sim.start());
    Client c(sim.devicePath());
    // 200000 bytes with no line end, which the CR LF of the next send finishes.
    c.send(QByteArray(200000, 'x'));
    c.send("\r\nGet_Interval\r\n");
    EXPECT_EQ(c.readLine(), "SYNTAX ERROR\r\n");
    EXPECT_EQ(c.readLine(), "Interval\t4821\t1234\t0\r\n");
    EXPECT_EQ(c.readLine(), "#\r\n");
    const auto commands = sim.commandsReceived();
    // The overlong line counts as one command, cut to at most 4096 bytes, and the command after it
    // is served normally.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_LE(commands[0].size(), 4096);
    EXPECT_EQ(commands[1], "Get_Interval");
}

TEST(SensorSimulator, DropsOutputWhileNoClientAndServesTheNextClient)
{
    SimulatorOptions o;
    o.intervalSeconds = 1;
    // Interval 1 × 0.2 is 200 ms, so the sleep spans about five samples.
    o.timeScale = 0.2; // a sample every 200 ms
    o.seed = 9;
    SensorSimulator sim(o);
    ASSERT_TRUE(sim.start());
    // With no client, this line must be dropped; arriving first, it would break the reply check
    // below.
    sim.inject("lost\r\n");
    std::this_thread::sleep_for(1100ms); // five samples with nobody listening
    EXPECT_FALSE(sim.clientConnected());

    for (int session = 0; session < 2; ++session) {
        // Raw settings are not applied here, so the second session also tests the terminal as the
        // simulator leaves it after a client closes.
        Client c(sim.devicePath(), false);
        ASSERT_TRUE(c.isOpen());
        c.send("Get_Interval\r\n");
        int measurementsFirst = 0;
        QByteArray line = c.readLine();
        while (line.startsWith("MEASUREMENT")) {
            ++measurementsFirst;
            line = c.readLine();
        }
        EXPECT_EQ(line, "Interval\t4821\t1234\t1\r\n") << "session " << session;
        // One sample may race the reply, but more would mean samples queued while no client was
        // there.
        EXPECT_LE(measurementsFirst, 1) << "no backlog from the time without a client";
        // Seven bytes, including NUL and 0xB5, which must arrive unchanged.
        sim.inject(QByteArray("raw\0\xB5\r\n", 7));
        line = nextNonMeasurement(c);
        // The prompt of Get_Interval may still be ahead of the injected line.
        if (line == "#\r\n")
            line = nextNonMeasurement(c);
        EXPECT_EQ(line, QByteArray("raw\0\xB5\r\n", 7));
        c.close();
        // Gives the simulator time to see the close before the next session opens.
        std::this_thread::sleep_for(100ms);
    }
}

TEST(KelsimProgram, PrintsItsDeviceServesItAndEndsOnSigterm)
{
    const QString program = QStringLiteral(KELSIM_PROGRAM);
    QTemporaryDir dir;
    const QString link = dir.filePath("sensor");

    QProcess p;
    // If the test program dies, the kernel kills kelsim instead of leaving it running.
    kel::test::endWithTheTest(p);
    p.start(program, {"--interval", "0", "--serial", "99", "--link", link});
    ASSERT_TRUE(p.waitForStarted(30000));
    ASSERT_TRUE(p.waitForReadyRead(30000));
    // The first line on standard output is the device path, which is the link when --link is
    // given.
    EXPECT_EQ(p.readLine().trimmed(), link.toLocal8Bit());
    {
        // Scoped so the client closes before the program is terminated.
        Client c(link);
        ASSERT_TRUE(c.isOpen());
        c.send("Get_Interval\r\n");
        EXPECT_EQ(c.readLine(), "Interval\t4821\t99\t0\r\n");
    }
    // SIGTERM must end kelsim with exit code 0 and remove the link.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // Usage errors: one line and a pointer to --help, exit 2.
    for (const QStringList& args : {QStringList{"--interval", "soon"}, QStringList{"--vanish-after=2d"},
                                    QStringList{"--frobnicate"}, QStringList{"extra"}}) {
        QProcess bad;
        kel::test::endWithTheTest(bad);
        bad.start(program, args);
        ASSERT_TRUE(bad.waitForFinished(30000));
        // Each bad argument exits with 2, a "kelsim: " line and the --help pointer.
        EXPECT_EQ(bad.exitCode(), 2) << args.join(' ').toStdString();
        const QByteArray err = bad.readAllStandardError();
        EXPECT_TRUE(err.startsWith("kelsim: ")) << err.toStdString();
        EXPECT_TRUE(err.endsWith("\nTry 'kelsim --help' for more information.\n")) << err.toStdString();
    }
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
        QProcess info;
        kel::test::endWithTheTest(info);
        info.start(program, {option});
        ASSERT_TRUE(info.waitForFinished(30000));
        EXPECT_EQ(info.exitCode(), 0) << option;
        // option[1] is 'h' for "-h" and option[2] is 'h' for "--help", so those expect usage text.
        // "-V" and "--version" expect a line starting "kelsim ".
        EXPECT_TRUE(info.readAllStandardOutput().startsWith(option[1] == 'h' || option[2] == 'h' ? "Usage: kelsim" : "kelsim "))
            << option;
    }
}

TEST(KelsimProgram, VanishesAfterADurationWithItsUnit)
{
    QProcess p;
    kel::test::endWithTheTest(p);
    // The "s" unit makes this 0.3 s; the 30 s wait fails if the value is taken as anything much
    // longer.
    p.start(QStringLiteral(KELSIM_PROGRAM), {"--vanish-after=0.3s"});
    ASSERT_TRUE(p.waitForStarted(30000));
    ASSERT_TRUE(p.waitForFinished(30000)) << "gone within a few seconds, not after 300 s";
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("device vanished"));
}

TEST(KelsimProgram, StartsInTheSolutionGivenAndMovesToTheOneTypedOnItsInput)
{
    const QString program = QStringLiteral(KELSIM_PROGRAM);
    QTemporaryDir dir;
    const QString link = dir.filePath("sensor");
    QProcess p;
    kel::test::endWithTheTest(p);
    p.start(program, {"--interval", "1", "--time-scale", "0.05", "--solution", "air", "--link", link});
    ASSERT_TRUE(p.waitForStarted(30000));
    ASSERT_TRUE(p.waitForReadyRead(30000));
    // Drops the printed device path so it is not mistaken for output below.
    p.readLine();

    const QRegularExpression saturation("Saturation:\t(-?\\d+\\.\\d\\d)\t");
    Client c(link);
    ASSERT_TRUE(c.isOpen());
    // The saturation of the next measurement line for which `wanted` holds, within a few lines.
    const auto sees = [&](const std::function<bool(double)>& wanted) {
        // At 50 ms per sample, 40 lines is about 2 s for the change to show.
        for (int line = 0; line < 40; ++line) {
            const auto m = saturation.match(QString::fromLatin1(c.readLine()));
            if (m.hasMatch() && wanted(m.captured(1).toDouble()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(sees([](double s) { return std::abs(s - 100.0) < 1.0; }));

    // An unknown solution is reported and ignored; the valid line after it must still take effect.
    p.write("solution mud\n");
    p.write("solution zero\n");
    ASSERT_TRUE(p.waitForBytesWritten(30000));
    EXPECT_TRUE(sees([](double s) { return std::abs(s) < 1.0; }));
    p.write("solution 45\n");
    ASSERT_TRUE(p.waitForBytesWritten(30000));
    // A number is taken as the saturation in percent.
    EXPECT_TRUE(sees([](double s) { return std::abs(s - 45.0) < 1.0; }));

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    // Standard error is read only after exit, so it holds everything kelsim reported.
    const QByteArray told = p.readAllStandardError();
    EXPECT_TRUE(told.contains("not understood: solution mud")) << told.constData();
    EXPECT_TRUE(told.contains("sensor now in solution zero")) << told.constData();
}
