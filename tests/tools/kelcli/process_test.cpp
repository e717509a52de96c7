// The built kelcli program, run as a user or a script runs it: exit codes,
// JSON event lines on stdout, messages on stderr, the log file it writes, and
// an interrupt ending it cleanly. The simulated sensor runs in this process
// (sped up) where a test needs its own settings, else kelcli's --simulate.
#include "tests/tools/kelcli/KelcliRun.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <csignal>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kel::test;

namespace {

// Each case is a usage error: no command, contact with neither --port nor --simulate, send with
// nothing to send, a non-numeric --seconds, and a misspelled command.
TEST(KelcliProcess, UsageErrorsExitTwoWithOneLineAndAPointerToHelp)
{
    const QStringList cases[] = {
        {},
        {"contact"},
        {"--simulate", "send"},
        {"--port", "/dev/null", "monitor", "--seconds", "x"},
        {"--simulate", "moniter"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = kelcli(args);
        EXPECT_EQ(r.exitCode, 2) << r.describe().toStdString();
        EXPECT_TRUE(r.err.startsWith("kelcli: ")) << r.describe().toStdString();
        EXPECT_TRUE(r.err.endsWith("\nTry 'kelcli --help' for more information.\n")) << r.describe().toStdString();
        // Exactly two lines: the message, then the pointer to help.
        EXPECT_EQ(r.err.count('\n'), 2) << r.describe().toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Every form of asking for help, global or after a command, exits 0 with the usage on stdout
    // and nothing on stderr.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"help", "send"},
                                    QStringList{"--simulate", "monitor", "-h"}, QStringList{"export", "--help"}}) {
        const Outcome help = kelcli(args);
        EXPECT_EQ(help.exitCode, 0) << help.describe().toStdString();
        EXPECT_TRUE(help.out.startsWith("usage: kelcli")) << help.describe().toStdString();
        EXPECT_TRUE(help.err.isEmpty());
    }
    const Outcome version = kelcli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version line must be "kelcli" followed by three dotted numbers and a single newline.
    EXPECT_TRUE(QRegularExpression(R"(^kelcli \d+\.\d+\.\d+\n$)").match(QString::fromLatin1(version.out)).hasMatch())
        << version.describe().toStdString();
}

TEST(KelcliProcess, DeviceErrorsExitOneWithOneLine)
{
    // One case names a device path that does not exist; the other gives a port as a bare number.
    for (const QStringList& args : {QStringList{"--port", "/dev/no-such-sensor", "send", "Get_Interval"},
                                    QStringList{"--port", "19", "contact"}}) {
        const Outcome r = kelcli(args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.describe().toStdString();
        // Opening the port fails before any command is written, so no StringSent event appears.
        EXPECT_TRUE(r.events("StringSent").isEmpty()) << "nothing goes out without a port";
    }
}

TEST(KelcliProcess, SimulatedSendPrintsSentAndReceivedEventsInOrder)
{
    // --wait 1500 gives the simulated sensor time to answer before send ends.
    const Outcome r = kelcli({"--simulate", "send", "--wait", "1500", "Get_Interval"});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    const QList<QJsonObject> events = r.events();
    // At least the sent command and two replies.
    ASSERT_GE(events.size(), 3) << r.describe().toStdString();
    EXPECT_EQ(events[0].value("event"), "StringSent");
    EXPECT_EQ(events[0].value("text"), "Get_Interval\r\n");
    // Every event says when it fired, in UTC with milliseconds, whatever the zone.
    static const QRegularExpression iso(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    for (const QJsonObject& o : events) {
        const QString time = o.value("time").toString();
        EXPECT_TRUE(iso.match(time).hasMatch()) << time.toStdString();
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        // The stamp must lie within a minute of the current UTC time, so local time labelled Z
        // would fail by the zone's offset.
        EXPECT_LT(std::abs(at.msecsTo(QDateTime::currentDateTimeUtc())), 60000) << time.toStdString();
    }
    QStringList received;
    for (const QJsonObject& o : r.events("StringReceived"))
        received.append(o.value("text").toString());
    // Exact text of the simulator's reply, with its runs of spaces kept.
    EXPECT_TRUE(received.contains("Interval     4821     1234     2")) << r.describe().toStdString();
    EXPECT_TRUE(received.contains("Command acknowledged !")) << r.describe().toStdString();
}

TEST(KelcliProcess, SendShowsEveryLineTheSensorReturnedAfterTheirEvents)
{
    const Outcome r = kelcli({"--simulate", "send", "--wait", "1500", "Help"});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    QStringList lines;
    for (const QJsonObject& o : r.events("Line"))
        lines.append(o.value("text").toString());
    // The help text no trigger catches, line by line, without line ends.
    ASSERT_GE(lines.size(), 3) << r.describe().toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains('\r') || line.contains('\n')) << line.toStdString();
    EXPECT_TRUE(lines.contains("#")) << r.describe().toStdString();
    // A caught line's own event comes before its Line event.
    const QList<QJsonObject> events = r.events();
    // Each StringReceived event must be followed immediately by the Line event of the same text.
    for (int i = 0; i < events.size(); ++i) {
        if (events[i].value("event") != "StringReceived")
            continue;
        // An ASSERT here, so a StringReceived last in the list stops the test instead of reading
        // past the end.
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1].value("event"), "Line") << r.describe().toStdString();
    }
}

TEST(KelcliProcess, ContactPrintsTheIntervalOrExitsThree)
{
    const Outcome made = kelcli({"--simulate", "contact"});
    ASSERT_EQ(made.exitCode, 0) << made.describe().toStdString();
    // The simulated sensor reports interval 2, the same value as in its Interval reply above.
    EXPECT_TRUE(made.out.endsWith("interval 2\n")) << made.describe().toStdString();

    // A device that never answers. --timeout 4 outlasts the first wait (3 s),
    // so the second try goes out before the display ends.
    kel::test::TestPty silent;
    ASSERT_TRUE(silent.ok());
    // The whole run gets 15 s, enough for the 4 s contact plus process start and exit.
    const Outcome none = kelcli({"--port", silent.path(), "contact", "--timeout", "4"}, 15000);
    EXPECT_FALSE(none.crashed);
    EXPECT_EQ(none.exitCode, 3) << none.describe().toStdString();
    EXPECT_TRUE(none.err.contains("no contact")) << none.describe().toStdString();
    // More than one Get_Interval must go out within the 4 s before giving up.
    EXPECT_GE(none.events("StringSent").size(), 2) << "Get_Interval is tried again";
}

TEST(KelcliProcess, MonitorLogsEveryReadingInTheLogFormat)
{
    auto sim = fastSimulator();
    QTemporaryDir dir;
    const QString log = dir.filePath("readings.kel");
    // An in-process, sped-up simulator, so a 1 s monitor sees at least two readings.
    const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "1", "--log", log});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    const QList<QJsonObject> readings = r.events("NewMeasAvailable");
    ASSERT_GE(readings.size(), 2) << r.describe().toStdString();
    EXPECT_TRUE(readings[0].value("oxygen").isDouble());
    EXPECT_TRUE(readings[0].value("temperature").isDouble());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    static const QRegularExpression record(
        R"(^\d{4}-\d\d-\d\d\t\d\d:\d\d:\d\d\tMEASUREMENT\t4821\t1234\tOxygen:\t[-0-9.]+\tSaturation:\t[-0-9.]+\tTemperature:\t[-0-9.]+\r$)");
    // Splitting on '\n' leaves the CR on each record, which the pattern expects, and a final empty
    // piece when the file ends with a line end.
    QList<QByteArray> lines = content.split('\n');
    ASSERT_TRUE(lines.takeLast().isEmpty()) << "records end with CR LF";
    // The file's records and the NewMeasAvailable events must pair one to one.
    EXPECT_EQ(lines.size(), readings.size()) << "one record per reading";
    for (const QByteArray& line : lines)
        EXPECT_TRUE(record.match(QString::fromLatin1(line)).hasMatch()) << line.toStdString();
}

TEST(KelcliProcess, LogThatCannotBeCreatedEndsTheRunBeforeThePortOpens)
{
    auto sim = fastSimulator();
    QTemporaryDir dir;
    // Both --log and --csv are checked against a path inside a folder that does not exist.
    for (const char* option : {"--log", "--csv"}) {
        const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "1", option,
                                  dir.filePath("missing/readings")});
        EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.describe().toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains("missing")) << "the message names the file";
    }
    // The check is done on the simulator's side: it received no command at all.
    EXPECT_TRUE(sim->commandsReceived().isEmpty()) << "the port was never opened";
}

TEST(KelcliProcess, LogThatFailsLaterWarnsOnceAndMonitoringGoesOn)
{
    auto sim = fastSimulator();
    QTemporaryDir dir;
    const QString folder = dir.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess p;
    // "1.5s" shows that --seconds accepts a unit suffix.
    p.start(kelcliPath(), {"--port", sim->devicePath(), "monitor", "--seconds", "1.5s", "--log",
                           folder + "/readings.kel"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The 400 ms wait lets the log be created and written to before its folder disappears.
    QThread::msleep(400);
    // The folder goes away under the running monitor. A rename takes it away at
    // once; removing it file by file races the monitor, which may create the log
    // again between the last unlink and the rmdir.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath("moved")));
    const Outcome r = finish(p, 15000);
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // At least five readings in 1.5 s shows monitoring went on after the log failed.
    EXPECT_GE(r.events("NewMeasAvailable").size(), 5);
    // Exactly one warning, though every later reading fails to reach the log.
    EXPECT_EQ(r.err.count("warning"), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("readings.kel")) << "the message names the file";
}

TEST(KelcliProcess, MonitorEndsCleanlyOnSigtermAndFailsWhenTheDeviceVanishes)
{
    auto sim = fastSimulator();
    // Waits until the first reading event. peek leaves the output buffered, so finish still
    // collects all of it afterwards.
    auto startMonitor = [&](QProcess& p) {
        p.start(kelcliPath(), {"--port", sim->devicePath(), "monitor"});
        ASSERT_TRUE(p.waitForStarted(5000));
        QByteArray seen;
        while (!seen.contains("NewMeasAvailable") && p.waitForReadyRead(5000))
            seen += p.peek(1 << 20);
        ASSERT_TRUE(seen.contains("NewMeasAvailable"));
    };

    QProcess interrupted;
    startMonitor(interrupted);
    // terminate sends SIGTERM; an ended monitor counts as a success and exits 0.
    interrupted.terminate();  // SIGTERM
    const Outcome stopped = finish(interrupted, 5000);
    EXPECT_FALSE(stopped.crashed) << stopped.describe().toStdString();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.describe().toStdString();

    // Work cut short is no success: a send still waiting for replies ends with 130.
    QProcess cut;
    // A 30 s wait ensures the interrupt lands while send is still waiting for replies.
    cut.start(kelcliPath(), {"--port", sim->devicePath(), "send", "--wait", "30s", "Get_Interval"});
    ASSERT_TRUE(cut.waitForStarted(5000));
    QByteArray seen;
    while (!seen.contains("StringSent") && cut.waitForReadyRead(5000))
        seen += cut.peek(1 << 20);
    ::kill(pid_t(cut.processId()), SIGINT);
    const Outcome cutShort = finish(cut, 5000);
    EXPECT_FALSE(cutShort.crashed) << cutShort.describe().toStdString();
    EXPECT_EQ(cutShort.exitCode, 130) << cutShort.describe().toStdString();

    QProcess unplugged;
    startMonitor(unplugged);
    // The device disappears under a running monitor, which must then exit 1 with one line on
    // stderr.
    sim->vanish();
    const Outcome lost = finish(unplugged, 10000);
    EXPECT_FALSE(lost.crashed) << lost.describe().toStdString();
    EXPECT_EQ(lost.exitCode, 1) << lost.describe().toStdString();
    EXPECT_EQ(lost.err.count('\n'), 1) << lost.describe().toStdString();
}

TEST(KelcliProcess, SetIntervalSendsSetIntervalThenSave)
{
    auto sim = fastSimulator();
    const Outcome r = kelcli({"--port", sim->devicePath(), "set-interval", "--wait", "500", "30"});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    QStringList sent;
    for (const QJsonObject& o : r.events("StringSent"))
        sent.append(o.value("text").toString());
    // Exactly these two commands go out, in this order: the interval first, then Save.
    EXPECT_EQ(sent, (QStringList{"Set_Interval(30)\r\n", "Save\r\n"}));
    // The simulator's stored Interval becomes "30".
    EXPECT_EQ(sim->property("Interval"), (QList<QByteArray>{"30"}));
}

TEST(KelcliProcess, PortsListsTheSimulatedSensor)
{
    const Outcome r = kelcli({"--simulate", "ports"});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // Each line holds COM and a number, a tab, an absolute path, a tab and "simulated sensor".
    // MultilineOption lets the anchors match at any line of the output.
    static const QRegularExpression line(R"(^COM\d+\t/\S+\tsimulated sensor$)",
                                         QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(QString::fromUtf8(r.out)).hasMatch()) << r.describe().toStdString();
}

}  // namespace
