// kelcli's data for analysis: readings as CSV (live and from a .kel log), read
// back by Python's csv module; sensor settings read as data; and the exit code
// that tells a script the sensor refused or ignored a command.
#include "tests/tools/kelcli/KelcliRun.h"

#include <QFile>
#include <QJsonArray>
#include <QSerialPort>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kel::test;

namespace {

// What Python's csv reader says of a file; the row count on success.
Outcome checkCsv(const QString& csvPath, const QString& logPath = {})
{
    QProcess p;
    QStringList args{QStringLiteral(KELCLI_TEST_DIR "/check_data.py"), csvPath};
    if (!logPath.isEmpty())
        args.append(logPath);
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForStarted(5000))
        return {};
    return finish(p, 30000);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(KelcliData, MonitorCsvLoadsAndAppendingKeepsOneHeader)
{
    auto sim = fastSimulator();
    QTemporaryDir dir;
    const QString csv = dir.filePath("readings.csv");
    const QString log = dir.filePath("readings.kel");
    int readings = 0;
    for (int run = 0; run < 2; ++run) {
        const Outcome r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "2s", "--csv", csv,
                                  "--log", log});
        ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
        readings += int(r.events("NewMeasAvailable").size());
    }
    const Outcome checked = checkCsv(csv);
    ASSERT_EQ(checked.exitCode, 0) << checked.describe().toStdString();
    EXPECT_EQ(checked.out.trimmed().toInt(), readings) << "one row per reading";
    EXPECT_GE(readings, 4);

    // The .kel log beside it stays as it always was: its own format only.
    QFile kel(log);
    ASSERT_TRUE(kel.open(QIODevice::ReadOnly));
    EXPECT_EQ(kel.readAll().count("\tMEASUREMENT\t4821\t1234\t"), readings);
}

TEST(KelcliData, ExportConvertsLocalTimesWithTheZoneOfTheirDate)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("field.kel");
    // A winter and a summer date (time zones with daylight saving differ),
    // a line that is no record, a stamp with a letter in its year (no year
    // 1 BC), and a value the sensor sent as text.
    ASSERT_TRUE(writeFile(log,
        "2026-06-30\t23:59:59\tMEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n"
        "not a record\r\n"
        "2O26-12-13\t07:59:58\tMEASUREMENT\t4821\t77\tOxygen:\t0.1\tSaturation:\t-0.25\tTemperature:\t-1.5\r\n"
        "2026-12-13\t08:00:00\tMEASUREMENT\t4821\t77\tOxygen:\t0.1\tSaturation:\t-0.25\tTemperature:\t-1.5\r\n"
        "2026-12-13\t08:00:02\tMEASUREMENT\t4821\t77\tOxygen:\tnan\tSaturation:\t1e3\tTemperature:\t20\r\n"));
    const QString csv = dir.filePath("field.csv");
    const Outcome r = kelcli({"export", log, "-o", csv});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("2 line(s)")) << "what was left out is told: " << r.describe().toStdString();

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[1].endsWith(",4821,1234,250.52,95.1,12.3")) << rows[1].toStdString();
    EXPECT_TRUE(rows[3].endsWith(",4821,77,,1000,20")) << "nan is an empty field: " << rows[3].toStdString();

    // The time of the last good record must equal what Python makes of it.
    const QByteArray withoutNan = "2026-06-30\t23:59:59\tMEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n"
        "2026-12-13\t08:00:00\tMEASUREMENT\t4821\t77\tOxygen:\t0.1\tSaturation:\t-0.25\tTemperature:\t-1.5\r\n";
    ASSERT_TRUE(writeFile(log, withoutNan));
    const Outcome toStdout = kelcli({"export", log});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.describe().toStdString();
    ASSERT_TRUE(writeFile(csv, toStdout.out));
    const Outcome checked = checkCsv(csv, log);
    EXPECT_EQ(checked.exitCode, 0) << checked.describe().toStdString();

    const Outcome missing = kelcli({"export", dir.filePath("none.kel")});
    EXPECT_EQ(missing.exitCode, 1) << missing.describe().toStdString();
}

TEST(KelcliData, GetSplitsRepliesIntoNamesAndValues)
{
    const Outcome one = kelcli({"--simulate", "get", "Interval"});
    ASSERT_EQ(one.exitCode, 0) << one.describe().toStdString();
    EXPECT_EQ(one.out, "Interval\t2\n");

    const Outcome all = kelcli({"get", "all", "--json", "--simulate"});
    ASSERT_EQ(all.exitCode, 0) << all.describe().toStdString();
    QStringList names;
    for (const QByteArray& line : all.out.trimmed().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        names.append(o.value("name").toString());
        EXPECT_FALSE(o.value("values").toArray().isEmpty()) << line.toStdString();
        if (o.value("name") == "PhaseCoef") {
            EXPECT_EQ(o.value("values").toArray().size(), 4);
        }
    }
    EXPECT_GE(names.size(), 17);
    EXPECT_TRUE(names.contains("Interval") && names.contains("Protect")) << names.join(',').toStdString();
}

TEST(KelcliData, RefusedOrUnansweredCommandsExitFour)
{
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{"--simulate", "send", "Get_Nothing"}, "SYNTAX ERROR"},
        {{"--simulate", "get", "Nothing"}, "SYNTAX ERROR"},
        {{"--simulate", "send", "--wait", "2s", "Get_Interval", "Set_Interval(-5)"}, "SYNTAX ERROR"},
    };
    for (const Case& c : cases) {
        const Outcome r = kelcli(c.args);
        EXPECT_EQ(r.exitCode, 4) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.describe().toStdString();
    }
    // A device that never answers: no reply within --wait.
    TestPty silent;
    ASSERT_TRUE(silent.ok());
    for (const QStringList& args : {QStringList{"send", "--wait", "300ms", "Get_Interval"},
                                    QStringList{"set-interval", "--wait", "300ms", "5"},
                                    QStringList{"get", "--wait", "300ms", "Interval"}}) {
        const Outcome r = kelcli(QStringList{"--port", silent.path()} + args);
        EXPECT_EQ(r.exitCode, 4) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains("no reply")) << r.describe().toStdString();
    }
}

TEST(KelcliData, TextFormatShowsReadingsWithUnits)
{
    auto sim = fastSimulator();
    const Outcome r = kelcli({"--port", sim->devicePath(), "--format", "text", "monitor", "--seconds", "2s"});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_TRUE(r.events().isEmpty()) << "no JSON in text form";
    const QString out = QString::fromUtf8(r.out);
    EXPECT_GE(out.count(QStringLiteral(" µM  saturation ")), 2) << r.describe().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" °C\n"))) << r.describe().toStdString();

    const Outcome sent = kelcli({"--simulate", "--format=text", "send", "Get_Interval"});
    ASSERT_EQ(sent.exitCode, 0) << sent.describe().toStdString();
    EXPECT_TRUE(sent.out.contains("Z  > Get_Interval\n")) << sent.describe().toStdString();
    EXPECT_TRUE(sent.out.contains("Z  < Interval     4821     1234     2\n")) << sent.describe().toStdString();
    EXPECT_FALSE(sent.out.contains("\n\n")) << sent.describe().toStdString();
}

}  // namespace

namespace {

QJsonObject readJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QByteArray salinityOf(const SensorSimulator& sim)
{
    const Outcome r = kelcli({"--port", sim.devicePath(), "get", "Salinity"});
    return r.exitCode == 0 ? r.out.trimmed() : r.describe().toUtf8();
}

TEST(KelcliSettings, SetWritesAsTheCommandDialogAndReadsBack)
{
    auto sim = fastSimulator();
    const Outcome set = kelcli({"--port", sim->devicePath(), "set", "salinity", "-1.25"});
    ASSERT_EQ(set.exitCode, 0) << set.describe().toStdString();
    EXPECT_EQ(set.out, "Salinity\t-1.25\n");
    EXPECT_EQ(sim->commandsReceived(),
              (QList<QByteArray>{"Set_Protect(1)", "Set_Salinity(-1.25)", "Save", "Get_Salinity"}));

    // The lock by itself, without the bracket around it.
    auto plain = fastSimulator();
    ASSERT_EQ(kelcli({"--port", plain->devicePath(), "set", "Protect", "1"}).exitCode, 0);
    EXPECT_EQ(plain->commandsReceived(), (QList<QByteArray>{"Set_Protect(1)", "Get_Protect"}));

    // The sensor's own refusal (an interval it cannot keep) is exit code 4.
    const Outcome refused = kelcli({"--port", plain->devicePath(), "set", "Interval", "40000"});
    EXPECT_EQ(refused.exitCode, 4) << refused.describe().toStdString();
    const Outcome wrongCount = kelcli({"--port", plain->devicePath(), "set", "PhaseCoef", "1", "2"});
    EXPECT_EQ(wrongCount.exitCode, 2) << wrongCount.describe().toStdString();
    EXPECT_TRUE(wrongCount.err.contains("PhaseCoef takes 4 value(s)")) << wrongCount.describe().toStdString();
}

TEST(KelcliSettings, BackupAndRestoreRoundTripOnTheSameSensorOnly)
{
    auto sim = fastSimulator();
    QTemporaryDir dir;
    const QString file = dir.filePath("sensor.json");
    const QByteArray before = salinityOf(*sim);
    const Outcome saved = kelcli({"--port", sim->devicePath(), "backup", file});
    ASSERT_EQ(saved.exitCode, 0) << saved.describe().toStdString();
    const QJsonObject backup = readJson(file);
    EXPECT_EQ(backup.value("model"), "4821");
    EXPECT_EQ(backup.value("serial"), "1234");
    EXPECT_GE(backup.value("properties").toArray().size(), 17);

    ASSERT_EQ(kelcli({"--port", sim->devicePath(), "set", "Salinity", "33"}).exitCode, 0);
    ASSERT_NE(salinityOf(*sim), before);
    const qsizetype sentBefore = sim->commandsReceived().size();
    const Outcome restored = kelcli({"--port", sim->devicePath(), "restore", file});
    ASSERT_EQ(restored.exitCode, 0) << restored.describe().toStdString();
    EXPECT_EQ(salinityOf(*sim), before);
    // One unlock and one Save around every write, the lock itself not written.
    const QList<QByteArray> sent = sim->commandsReceived().mid(sentBefore);
    EXPECT_EQ(sent.count("Set_Protect(1)"), 1);
    EXPECT_EQ(sent.count("Save"), 1);
    EXPECT_LT(sent.indexOf("Set_Protect(1)"), sent.indexOf("Set_Salinity(" + before.split('\t').last() + ")"));
    EXPECT_FALSE(sent.contains("Set_Protect(0)"));

    // Another sensor's file is refused unless forced.
    QJsonObject other = backup;
    other["serial"] = "999";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(other).toJson());
    f.close();
    const Outcome refused = kelcli({"--port", sim->devicePath(), "restore", file});
    EXPECT_EQ(refused.exitCode, 1) << refused.describe().toStdString();
    EXPECT_TRUE(refused.err.contains("999")) << refused.describe().toStdString();
    EXPECT_EQ(kelcli({"--port", sim->devicePath(), "restore", "--force", file}).exitCode, 0);
}

TEST(KelcliSettings, RestoresABackupInTheLayoutEarlierVersionsWrote)
{
    // Earlier versions wrote the backup by hand: the keys in this order, one
    // property a line. Such files must restore as they always did.
    auto sim = fastSimulator();
    QTemporaryDir dir;
    const QString file = dir.filePath("old.json");
    ASSERT_TRUE(writeFile(file, "{\"model\":\"4821\",\"serial\":\"1234\",\"time\":\"2026-12-13T02:54:05.123Z\","
                                "\"properties\":[\n"
                                "  {\"name\":\"Salinity\",\"values\":[\"12.5\"]},\n"
                                "  {\"name\":\"Protect\",\"values\":[\"0\"]}\n"
                                "]}\n"));
    const Outcome restored = kelcli({"--port", sim->devicePath(), "restore", file});
    ASSERT_EQ(restored.exitCode, 0) << restored.describe().toStdString();
    EXPECT_EQ(sim->commandsReceived().mid(1, 3),
              (QList<QByteArray>{"Set_Protect(1)", "Set_Salinity(12.5)", "Save"}));
    EXPECT_EQ(salinityOf(*sim).split('\t').last().toDouble(), 12.5);
}

}  // namespace

namespace {

TEST(KelcliPorts, AllListsEveryDeviceWithWhatStandsInTheWay)
{
    auto sim = fastSimulator();
    const auto stateOf = [](const QByteArray& out, const QString& path) {
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 3 && fields[1] == path.toLocal8Bit())
                return fields[2];
        }
        return QByteArray("not listed");
    };
    Outcome r = kelcli({"ports", "--all", "--port", sim->devicePath()});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_EQ(stateOf(r.out, sim->devicePath()), "usable") << r.describe().toStdString();

    r = kelcli({"ports", "--all", "--port", "/dev/no-such-adapter"});
    EXPECT_EQ(stateOf(r.out, "/dev/no-such-adapter"), "no device") << r.describe().toStdString();

    // Held by another program, as the viewer holds its port.
    QSerialPort held(sim->devicePath());
    ASSERT_TRUE(held.open(QIODevice::ReadWrite)) << held.errorString().toStdString();
    r = kelcli({"ports", "--all", "--port", sim->devicePath()});
    EXPECT_EQ(stateOf(r.out, sim->devicePath()), "in use") << r.describe().toStdString();
    held.close();

    if (::geteuid() != 0) {  // root opens everything
        QTemporaryDir dir;
        const QString locked = dir.filePath("ttyLocked");
        ASSERT_TRUE(writeFile(locked, {}));
        QFile::setPermissions(locked, {});
        r = kelcli({"ports", "--all", "--port", locked});
        EXPECT_TRUE(stateOf(r.out, locked).startsWith("permission denied (join group ")) << r.describe().toStdString();
    }
    // Without --all the list stays as it was: usable ports only, three fields.
    r = kelcli({"ports", "--port", "/dev/no-such-adapter"});
    EXPECT_EQ(stateOf(r.out, "/dev/no-such-adapter"), "not listed");
}

}  // namespace

namespace {

TEST(KelcliMonitor, SaysWhenNoReadingsCome)
{
    // Interval 0: the sensor sends nothing until told, which is said at once.
    SimulatorOptions options;
    options.intervalSeconds = 0;
    SensorSimulator quiet(options);
    ASSERT_TRUE(quiet.start());
    Outcome r = kelcli({"--port", quiet.devicePath(), "monitor", "--seconds", "1s"});
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_EQ(r.err.count("interval is 0"), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("set-interval")) << r.describe().toStdString();

    // An interval of 1 s and no reading: told once after three intervals.
    TestPty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.write("Interval\t4821\t1234\t1\r\n"));
    r = kelcli({"--port", pty.path(), "monitor", "--seconds", "5500ms"});
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_EQ(r.err.count("no reading from the sensor for 3 s"), 1) << r.describe().toStdString();

    // Readings coming as they should: nothing to say.
    auto sim = fastSimulator();
    r = kelcli({"--port", sim->devicePath(), "monitor", "--seconds", "2s"});
    EXPECT_FALSE(r.err.contains("no reading")) << r.describe().toStdString();
    EXPECT_GE(r.events("NewMeasAvailable").size(), 5);
}

}  // namespace
