// kelcli on a long unattended run: the log goes on when standard output is
// lost, a burst of commands waits for the port instead of failing, a device
// that goes away is waited for with --reconnect (without burning CPU), and
// overlong sensor lines are told about.
#include "tests/tools/kelcli/KelcliRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace kel::test;

namespace {

int recordsIn(const QString& path)
{
    QFile f(path);
    // Counts records as CRLF pairs. A missing or unreadable file gives 0, so a wait loop keeps
    // polling instead of failing.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : 0;
}

// CPU seconds (user + system) a process has used so far, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Returns -1 when the process has no stat file, for example after it has exited.
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name inside the parentheses may contain spaces. So the split starts two bytes
    // after the last ')', at the state field, and the sum is then divided by the clock ticks per
    // second.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the whole line (utime, stime) are 12 and 13 here.
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct StdoutCase {
    const char* legend;
    const char* shell;  // how standard output is arranged, for /bin/sh
    // Whether --log is passed. Only with a log are records counted afterwards.
    bool log;
    // The exit status kelcli itself must report, read from the status file.
    int exitCode;
    QByteArray message;  // on stderr; empty: nothing (the system's reasons in the user's language)
};

TEST(KelcliReliability, LosingStandardOutputNeverStopsTheLog)
{
    // With a log, losing standard output still gives status 0. Without a log, a full device gives
    // 1, while a reader that quits gives 0 and no message at all.
    const StdoutCase cases[] = {
        {"full device, with a log", ">/dev/full", true, 0, std::strerror(ENOSPC)},
        {"reader quits, with a log", "| true", true, 0, std::strerror(EPIPE)},
        {"closed, with a log", ">&-", true, 0, "standard output cannot be written"},
        {"full device, without a log", ">/dev/full", false, 1, std::strerror(ENOSPC)},
        {"reader quits, without a log: a quiet end", "| true", false, 0, ""},
    };
    for (const StdoutCase& c : cases) {
        SCOPED_TRACE(c.legend);
        auto sim = fastSimulator();
        QTemporaryDir dir;
        const QString log = dir.filePath("readings.kel");
        QString command = QStringLiteral("'%1' --port '%2' monitor --seconds 3").arg(kelcliPath(), sim->devicePath());
        if (c.log)
            command += QStringLiteral(" --log '%1'").arg(log);
        // The pipe's reader quits at once; sh reports kelcli's own status.
        const QString script = QString::fromLatin1(c.shell).startsWith('|')
            ? QStringLiteral("{ %1 2>&3; echo $? >&4; } 4>'%2' 3>&2 %3").arg(command, dir.filePath("status"), c.shell)
            : QStringLiteral("%1 %2; echo $? >'%3'").arg(command, c.shell, dir.filePath("status"));
        const Outcome r = runShell(script, 15000);
        QFile statusFile(dir.filePath("status"));
        ASSERT_TRUE(statusFile.open(QIODevice::ReadOnly)) << r.describe().toStdString();
        // The status is read from the file written by echo, not from runShell's outcome, which is
        // the shell's own exit code.
        const int status = statusFile.readAll().trimmed().toInt();
        EXPECT_EQ(status, c.exitCode) << r.describe().toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(r.err.contains(c.message)) << r.describe().toStdString();
            // Exactly one newline on stderr, so the loss is reported once even though readings
            // keep coming.
            EXPECT_EQ(r.err.count('\n'), 1) << "one message, not one per reading\n" << r.describe().toStdString();
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << r.describe().toStdString();
        }
        if (c.log) {
            EXPECT_GE(recordsIn(log), 8) << "a reading every 100 ms for 3 s\n" << r.describe().toStdString();
        }
    }
}

TEST(KelcliReliability, ContactWhoseResultCannotBePrintedFails)
{
    QTemporaryDir dir;
    // The contact result cannot be written to /dev/full. The run must then end with status 1 and
    // name the write error.
    const Outcome r = runShell(QStringLiteral("'%1' --simulate contact --timeout 20 >/dev/full; echo $? >'%2'")
                                   .arg(kelcliPath(), dir.filePath("status")),
                               30000);
    QFile status(dir.filePath("status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly)) << r.describe().toStdString();
    EXPECT_EQ(status.readAll().trimmed(), "1") << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("cannot write standard output: " + QByteArray(std::strerror(ENOSPC)))) << r.describe().toStdString();
}

TEST(KelcliReliability, BurstOfCommandsWaitsForThePortAndKeepsItsOrder)
{
    auto sim = fastSimulator();
    QStringList args{"--port", sim->devicePath(), "send", "--wait", "300"};
    QStringList lines;
    // Sends 3000 commands in a single call, cycling Get_Interval0..9, to check that they queue for
    // the port and are not rejected.
    for (int i = 0; i < 3000; ++i)
        lines.append(QStringLiteral("Get_Interval%1").arg(i % 10));  // refused as syntax errors: harmless
    args += lines;
    const Outcome r = kelcli(args, 120000);
    // Exit code 4 is the status this run must give when the sensor answers with syntax errors.
    ASSERT_EQ(r.exitCode, 4) << "refused: " << r.describe().left(3000).toStdString();
    QStringList sent;
    for (const QJsonObject& o : r.events("StringSent"))
        sent.append(o.value("text").toString().chopped(2));
    EXPECT_EQ(sent, lines);
    EXPECT_TRUE(sim->waitForCommands(3000, 30000));
    // The simulator answers all 3000 commands with syntax errors, yet stderr must hold a single
    // line.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("SYNTAX ERROR")) << r.err.toStdString();
}

TEST(KelcliReliability, MonitorWaitsForALostDeviceWithoutBusyLoopingAndGoesOn)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("sensor");
    // The simulator is reached through a link path, so it can vanish and return under the same
    // name on another pty.
    auto sim = fastSimulator({}, link);
    ASSERT_TRUE(sim->running());
    const QString log = dir.filePath("readings.kel");

    QProcess p;
    p.start(kelcliPath(), {"--port", link, "monitor", "--reconnect", "--log", log});
    ASSERT_TRUE(p.waitForStarted(30000));
    ASSERT_TRUE(pumpUntil([&] { return recordsIn(log) >= 3; }, 30000));

    // The wait for three records above ensures logging had started before the device disappears.
    sim->vanish();
    QByteArray seen;
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.contains("PortLost"); }, 30000));
    const int before = recordsIn(log);
    // Waiting costs next to nothing: a look once a second, no loop.
    const double cpuStart = cpuSeconds(p.processId());
    QThread::msleep(3000);
    const double cpuUsed = cpuSeconds(p.processId()) - cpuStart;
    EXPECT_LT(cpuUsed, 0.5) << "CPU seconds used in 3 s of waiting";
    std::printf("[ figure ] kelcli CPU while waiting for the device: %.2f s in 3 s\n", cpuUsed);
    EXPECT_EQ(p.state(), QProcess::Running);

    // Assigning a new simulator destroys the old one and recreates the link, which kelcli must
    // pick up again.
    sim = fastSimulator({}, link);  // back, on another pty
    ASSERT_TRUE(sim->running());
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.contains("PortRestored"); }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return recordsIn(log) >= before + 3; }, 30000)) << "logging goes on";

    p.terminate();
    Outcome r = finish(p, 30000);
    // Output already read during the waits has been taken from the process. Putting it back in
    // front lets the event counts cover the whole run.
    r.out.prepend(seen);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // Exactly one PortLost and one PortRestored event are expected over the whole run, not one per
    // retry.
    ASSERT_EQ(r.events("PortLost").size(), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.events("PortLost").first().value("message").toString().contains(link));
    ASSERT_EQ(r.events("PortRestored").size(), 1);
    EXPECT_EQ(r.events("PortRestored").first().value("device").toString(), link);
}

TEST(KelcliReliability, OverlongSensorLinesAreToldOncePerStreakAndInTotal)
{
    SimulatorOptions options;
    options.timeScale = 0.05;
    options.endlessLine = true;
    // A single sensor line of 100000 bytes, far past the 4096-byte limit named in the warnings.
    options.endlessLineBytes = 100000;
    auto sim = std::make_unique<SensorSimulator>(options);
    ASSERT_TRUE(sim->start());
    const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // The warning appears once for the streak, and the total count appears in a summary at the
    // end.
    EXPECT_EQ(r.err.count("warning: A line from the sensor was longer than 4096 bytes"), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("1 line(s) from the sensor were longer than 4096 bytes;"))
        << r.describe().toStdString();
    EXPECT_GE(r.events("NewMeasAvailable").size(), 3) << "readings after the long line go on";
}

TEST(KelcliReliability, ABurstOfOverlongLinesIsOneWarning)
{
    auto sim = fastSimulator();
    QProcess p;
    p.start(kelcliPath(), {"--port", sim->devicePath(), "monitor", "--seconds", "4"});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray out;
    ASSERT_TRUE(pumpUntil([&] {
        out += p.readAllStandardOutput();
        return out.contains("NewMeasAvailable");
    }, 30000));
    // Three 5000-byte lines sent back to back, each over 4096 bytes, form one streak. That gives
    // one warning and a total of 3.
    const QByteArray overlong = QByteArray(5000, 'x') + "\r\n";
    sim->inject(overlong + overlong + overlong);
    const Outcome r = finish(p, 15000);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_EQ(r.err.count("warning: A line from the sensor was longer than 4096 bytes"), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("3 line(s) from the sensor were longer than 4096 bytes;")) << r.describe().toStdString();
}

TEST(KelcliReliability, SignalsDuringShutdownNeverKillIt)
{
    // Interrupts keep coming while the run ends by itself: whichever moment
    // of the shutdown one hits, the program ends normally.
    auto sim = fastSimulator();
    // Five runs give the signals more chances to land at different moments of the shutdown.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        QProcess p;
        p.start(kelcliPath(), {"--port", sim->devicePath(), "monitor", "--seconds", "0.5"});
        ASSERT_TRUE(p.waitForStarted(30000));
        ASSERT_TRUE(p.waitForReadyRead(10000));
        QElapsedTimer clock;
        clock.start();
        // Sends SIGTERM about every 2 ms until the process exits, or until 10 s have passed.
        while (p.state() == QProcess::Running && clock.elapsed() < 10000) {
            ::kill(pid_t(p.processId()), SIGTERM);
            p.waitForFinished(2);
        }
        ASSERT_EQ(p.state(), QProcess::NotRunning);
        // NormalExit means kelcli returned from main instead of dying from one of the signals.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "killed by a signal";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
}

}  // namespace
