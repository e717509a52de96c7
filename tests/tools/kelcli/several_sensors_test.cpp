// kelcli monitor with several sensors in one process, run as a user runs it
// against simulated sensors on real ptys: readings from each with its own
// port, model and serial in every event; one log per sensor and day in a
// folder; one port lost and back while the other keeps reading; a device
// error that stops one sensor only; and folders that cannot be written,
// refused before any port opens.
#include "tests/tools/kelcli/KelcliRun.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kel::test;

namespace {

// Counts records by counting CRLF pairs, so every record must end in "\r\n". A file that cannot be
// opened counts as zero, which lets polling loops treat a log not yet created as empty.
int recordsIn(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : 0;
}

// The day file of a sensor in `dir`, named for the local day its records carry.
QString dayFile(const QString& dir, const QByteArray& serial, const char* extension)
{
    QDir folder(dir);
    // Matches "4821-<serial>-*.<extension>" in the folder. A path comes back only when exactly one
    // file matches; no match or several day files give an empty string, which callers treat as
    // "not there".
    const QStringList found = folder.entryList({QStringLiteral("4821-%1-*.%2").arg(QString::fromLatin1(serial),
                                                                                  QLatin1String(extension))});
    return found.size() == 1 ? folder.filePath(found.first()) : QString();
}

TEST(KelcliSeveralSensors, SimulatedSensorsReadSideBySideIntoTheirOwnDayFiles)
{
    QTemporaryDir dir;
    const Outcome r = kelcli({"--simulate=2", "monitor", "--seconds", "6", "--log-dir", dir.path(), "--csv-dir",
                              dir.path()},
                             30000);
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();

    QMap<QString, QString> portOf;  // serial -> port
    QMap<QString, int> readings;
    for (const QJsonObject& e : r.events()) {
        // Every event must carry port, model and serial, not only readings.
        EXPECT_TRUE(e.contains("port") && e.contains("model") && e.contains("serial")) << r.describe().toStdString();
        if (e.value("event") != "NewMeasAvailable")
            continue;
        const QString serial = e.value("serial").toString();
        EXPECT_EQ(e.value("model"), "4821");
        // The default passed to value() is this event's own port, so a serial's first reading
        // always passes. Each later reading must match the port stored for that serial.
        EXPECT_TRUE(portOf.value(serial, e.value("port").toString()) == e.value("port").toString())
            << "one port per sensor";
        portOf[serial] = e.value("port").toString();
        ++readings[serial];
    }
    // QMap keys come sorted, so this requires exactly the two serials 1234 and 1235 and no others.
    ASSERT_EQ(portOf.keys(), (QStringList{"1234", "1235"})) << r.describe().toStdString();
    EXPECT_NE(portOf["1234"], portOf["1235"]);
    EXPECT_GE(readings["1234"], 2);
    EXPECT_GE(readings["1235"], 2);

    // Both contacts began at once, not one after the other's reply.
    const QList<QJsonObject> sent = r.events("StringSent");
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0].value("text"), "Get_Interval\r\n");
    EXPECT_EQ(sent[1].value("text"), "Get_Interval\r\n");
    EXPECT_NE(sent[0].value("port"), sent[1].value("port"));
    // The second StringSent must be event number 1 overall, right after the first send. So no
    // reply or reading may come between the two opening commands. The two sends differ by port, so
    // indexOf cannot match the wrong one.
    EXPECT_EQ(r.events().indexOf(sent[1]), 1) << "the second goes out before any reply is handled";

    for (const QByteArray serial : {"1234", "1235"}) {
        SCOPED_TRACE(serial.toStdString());
        const QString log = dayFile(dir.path(), serial, "kel");
        ASSERT_FALSE(log.isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // trimmed() drops the final line end so that split() gives one entry per record. The '\r'
        // of each record stays at its end.
        const QList<QByteArray> records = file.readAll().trimmed().split('\n');
        EXPECT_EQ(records.size(), readings[QString::fromLatin1(serial)]) << "one record per reading";
        for (const QByteArray& record : records) {
            EXPECT_TRUE(record.contains("\tMEASUREMENT\t4821\t" + serial + "\t")) << record.toStdString();
            // The file is named for the local day of its records.
            const QDate day = QDate::fromString(QString::fromLatin1(record.left(10)), Qt::ISODate);
            EXPECT_TRUE(log.endsWith(day.toString("yyyyMMdd") + ".kel")) << log.toStdString();
        }
        QFile csv(dayFile(dir.path(), serial, "csv"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
        EXPECT_EQ(rows.first(), "time,model,serial,oxygen_uM,saturation_percent,temperature_C");
        // Subtracting the header row leaves one CSV row per .kel record.
        EXPECT_EQ(rows.size() - 1, records.size());
    }

    // People see which sensor a line is about.
    const Outcome text = kelcli({"--simulate=2", "--format", "text", "monitor", "--seconds", "5"}, 30000);
    ASSERT_EQ(text.exitCode, 0) << text.describe().toStdString();
    // The pattern matches a timestamp ending in "Z", two spaces, an absolute port path, "4821-"
    // with the serial, and " oxygen ". Capture 1 is the serial.
    static const QRegularExpression reading(R"(Z  /\S+ 4821-(1234|1235)  oxygen )");
    QSet<QString> seen;
    for (const QByteArray& line : text.out.split('\n')) {
        const QRegularExpressionMatch m = reading.match(QString::fromUtf8(line));
        if (m.hasMatch())
            seen.insert(m.captured(1));
    }
    EXPECT_EQ(seen, (QSet<QString>{"1234", "1235"})) << text.describe().toStdString();
}

TEST(KelcliSeveralSensors, OneLostPortIsWaitedForWhileTheOtherReads)
{
    QTemporaryDir dir;
    const QString linkA = dir.filePath("sensorA"), linkB = dir.filePath("sensorB");
    // Each simulator is given a link path, so kelcli keeps one fixed port path. A later simulator
    // on the same link is reached through that same path.
    auto a = fastSimulator("101", linkA);
    auto b = fastSimulator("202", linkB);
    const QString logA = dir.filePath("4821-101-%1.kel"), logB = dir.filePath("4821-202-%1.kel");
    // Only whether the pattern contains "101" matters; it picks the serial whose day file is
    // counted. A missing day file counts as 0.
    auto records = [&](const QString& pattern) {
        const QString found = dayFile(dir.path(), pattern.contains("101") ? "101" : "202", "kel");
        return found.isEmpty() ? 0 : recordsIn(found);
    };

    QProcess p;
    p.start(kelcliPath(), {"--port", linkA, "--port", linkB, "monitor", "--reconnect", "--log-dir", dir.path()});
    ASSERT_TRUE(p.waitForStarted(30000));
    // Three records in each log show that both sensors are reading before one port is taken away.
    ASSERT_TRUE(pumpUntil([&] { return records(logA) >= 3 && records(logB) >= 3; }, 30000));

    a->vanish();
    QByteArray seen;
    // readAllStandardOutput() consumes what it returns, so the output is kept in `seen` across all
    // the waits.
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.contains("PortLost"); }, 30000));
    const int bBefore = records(logB), aBefore = records(logA);
    // B must write ten more records while A is gone, and A's count must stay where it was.
    ASSERT_TRUE(pumpUntil([&] { return records(logB) >= bBefore + 10; }, 30000)) << "B reads on while A is away";
    EXPECT_EQ(records(logA), aBefore);

    a = fastSimulator("101", linkA);  // back, on another pty
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.contains("PortRestored"); }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return records(logA) >= aBefore + 3; }, 30000)) << "A's log goes on";

    // The test expects a terminate request to end the run with status 0.
    p.terminate();
    Outcome r = finish(p, 30000);
    // Output already drained into `seen` is not part of r.out. Putting it in front gives events()
    // the whole stream in order.
    r.out.prepend(seen);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    ASSERT_EQ(r.events("PortLost").size(), 1) << r.describe().toStdString();
    EXPECT_EQ(r.events("PortLost").first().value("port"), linkA);
    EXPECT_EQ(r.events("PortLost").first().value("serial"), "101");
    ASSERT_EQ(r.events("PortRestored").size(), 1);
    EXPECT_EQ(r.events("PortRestored").first().value("port"), linkA);
    // Messages say which port they are about.
    EXPECT_TRUE(r.err.contains("kelcli: " + linkA.toLocal8Bit() + ": ")) << r.describe().toStdString();
    EXPECT_FALSE(r.err.contains(linkB.toLocal8Bit())) << r.describe().toStdString();
}

TEST(KelcliSeveralSensors, AnAdapterMissingAtStartIsWaitedForWithReconnect)
{
    // A ship's logger boots before someone plugs the second adapter in.
    QTemporaryDir dir;
    const QString linkA = dir.filePath("sensorA"), linkB = dir.filePath("sensorB");
    // Only A exists at start; linkB points at nothing yet.
    auto a = fastSimulator("101", linkA);
    QProcess p;
    p.start(kelcliPath(), {"--port", linkA, "--port", linkB, "monitor", "--reconnect", "--log-dir", dir.path()});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray seen;
    // Each call keeps draining stdout into `seen` until the text appears or 30 s pass. It searches
    // all output so far, so text seen by an earlier call also counts.
    auto saw = [&](const QByteArray& what) {
        return pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.contains(what); }, 30000);
    };
    ASSERT_TRUE(saw("PortLost")) << "the missing one is told as lost from the start";
    ASSERT_TRUE(saw("\"serial\":\"101\"")) << "the other reads meanwhile";

    auto b = fastSimulator("202", linkB);
    ASSERT_TRUE(saw("PortRestored"));
    // This counts any event that carries serial 202, not only readings.
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.count("\"serial\":\"202\"") >= 3; },
                          30000));
    p.terminate();
    Outcome r = finish(p, 30000);
    r.out.prepend(seen);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    ASSERT_EQ(r.events("PortLost").size(), 1) << r.describe().toStdString();
    EXPECT_EQ(r.events("PortLost").first().value("port"), linkB);
    // With --reconnect the missing port is waited for, never stopped.
    EXPECT_TRUE(r.events("SensorStopped").isEmpty()) << r.describe().toStdString();
    EXPECT_FALSE(dayFile(dir.path(), "202", "kel").isEmpty()) << "its log begins once it is there";

    // Without --reconnect a missing device stops that sensor at once.
    const Outcome once = kelcli({"--port", linkA, "--port", dir.filePath("nothing"), "monitor", "--seconds", "1"});
    EXPECT_EQ(once.exitCode, 1) << once.describe().toStdString();
    ASSERT_EQ(once.events("SensorStopped").size(), 1) << once.describe().toStdString();
    EXPECT_TRUE(once.events("PortLost").isEmpty());
}

TEST(KelcliSeveralSensors, ADeviceErrorStopsThatSensorOnly)
{
    // These simulators have no link and are addressed by their device paths.
    auto a = fastSimulator("101");
    auto b = fastSimulator("202");
    QProcess p;
    p.start(kelcliPath(), {"--port", a->devicePath(), "--port", b->devicePath(), "monitor", "--seconds", "6"});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray seen;
    ASSERT_TRUE(pumpUntil([&] { seen += p.readAllStandardOutput(); return seen.count("\"serial\":\"202\"") > 3; },
                          30000));
    // Without --reconnect, B vanishing is a device error for B. The run goes on until its 6 s are
    // up.
    b->vanish();
    Outcome r = finish(p, 30000);
    r.out.prepend(seen);
    EXPECT_EQ(r.exitCode, 1) << "a device failed: " << r.describe().toStdString();
    const QList<QJsonObject> stopped = r.events("SensorStopped");
    ASSERT_EQ(stopped.size(), 1) << r.describe().toStdString();
    EXPECT_EQ(stopped.first().value("serial"), "202");
    // Exactly one error line, and it names B's device.
    EXPECT_EQ(r.err.count('\n'), 1) << r.describe().toStdString();
    EXPECT_TRUE(r.err.startsWith("kelcli: " + b->devicePath().toLocal8Bit() + ": ")) << r.describe().toStdString();
    int aAfter = 0;
    const QList<QJsonObject> events = r.events();
    // Counts A's readings from the SensorStopped event onward; each bool adds 0 or 1. At least
    // three show that A went on reading after B stopped.
    for (qsizetype i = events.indexOf(stopped.first()); i < events.size(); ++i)
        aAfter += events[i].value("event") == "NewMeasAvailable" && events[i].value("serial") == "101";
    EXPECT_GE(aAfter, 3) << "the other sensor reads on";
}

TEST(KelcliSeveralSensors, FoldersThatCannotBeWrittenEndTheRunBeforeAPortOpens)
{
    auto sim = fastSimulator("101");
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    // Opening for writing creates the file, so this path exists but is not a folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The cases are a missing folder for either option, and a plain file given where a folder is
    // expected.
    const struct {
        const char* option;
        QString folder;
    } cases[] = {
        {"--log-dir", dir.filePath("missing")},
        {"--csv-dir", dir.filePath("missing")},
        {"--log-dir", plain.fileName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The second port does not exist either, yet the only output must be one stderr line
        // naming the folder, with nothing on stdout.
        const Outcome r = kelcli({"--port", sim->devicePath(), "--port", dir.filePath("other"), "monitor",
                                  c.option, c.folder});
        EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.describe().toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains(c.folder.toLocal8Bit())) << "the message names the folder";
    }
    // Across all three runs the simulator received nothing, so the folder check came before any
    // port opened.
    EXPECT_TRUE(sim->commandsReceived().isEmpty()) << "the port was never opened";
}

}  // namespace
