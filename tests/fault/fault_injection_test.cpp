// Fault injection over real pseudo-terminals. The test plays the sensor on the
// far side of a pty and sends a known number of measurement lines, spoiled the
// way wires and sensors spoil them; the control's line handling logs them. A
// fault may cost the bytes it brought, never a reading: every line sent must
// come back as one whole log record ending with CR LF.
#include "control/interface/DKel.h"
#include "control/interface/KelControlLoader.h"
#include "control/interface/KelIdentifiers.h"
#include "control/link/CApax.h"
#include "control/link/PortTable.h"
#include "control/link/SensorSession.h"
#include "tests/control/link/LinkTestSupport.h"
#include "tests/support/FastSimulator.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <functional>
#include <memory>
#include <sys/mount.h>

using namespace kel::test;

namespace {

QByteArray measurement(int i)
{
    return "MEASUREMENT\t4821\t1234\tOxygen:\t" + QByteArray::number(200 + i) + ".5\tSaturation:\t"
        + QByteArray::number(90 + i % 10) + ".25\tTemperature:\t" + QByteArray::number(10 + i % 20) + ".75";
}

// Bytes a noisy line adds: never a line end, a letter, a digit, a tab or '#',
// so they can neither end a line nor start a trigger's text.
QByteArray garbage(int i)
{
    static const char pool[] = "\x01\x02\x1b\x7f\x80\x9f\xa0\xb5\xff!$%&()*+,-./:;<=>?@[]^_{|}~";
    QByteArray out;
    for (int k = 0; k <= i % 7; ++k)
        out.append(pool[(i * 31 + k * 17) % (sizeof pool - 1)]);
    return out;
}

const QRegularExpression kRecord(
    R"(^\d{4}-\d\d-\d\d\t\d\d:\d\d:\d\d\tMEASUREMENT\t4821\t1234\tOxygen:\t\d+\.5\tSaturation:\t\d+\.25\tTemperature:\t\d+\.75\r$)");

// The log's records; fails the test on anything in it that is not one whole record.
int wholeRecords(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "the log ends with a whole record";
    for (const QByteArray& line : lines)
        EXPECT_TRUE(kRecord.match(QString::fromLatin1(line)).hasMatch()) << "not a whole record: " << line.toStdString();
    return int(lines.size());
}

struct WireCase {
    const char* name;
    int lines;
    // The bytes the sensor sends for reading i.
    std::function<QByteArray(int)> bytes;
    QByteArray before;  // sent once before the readings
    int chunk = 0;      // > 0: written in pieces of this size
};

class Sensor : public ::testing::Test {
protected:
    TestPty pty;
    QTemporaryDir dir;
    QString logPath = dir.filePath("readings.kel");
    SensorSession session;
    int readings = 0;
    QStringList notices;

    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        QObject::connect(&session, &SensorSession::newMeasAvailable, [this] { ++readings; });
        QObject::connect(&session, &SensorSession::lineTooLong, [this](const QString& m) { notices.append(m); });
        QObject::connect(&session, &SensorSession::logWriteFailed, [this](const QString& m) { notices.append(m); });
        ASSERT_TRUE(session.link().initPort(PortTable::instance().addExplicit(pty.path())));
        session.applyLogSettings(true, logPath);
    }

    // Writes as fast as the pty takes the bytes, serving the program's side
    // (this thread) whenever the pty's buffer is full.
    void send(const QByteArray& bytes, int chunk)
    {
        const qsizetype piece = chunk > 0 ? chunk : bytes.size();
        QElapsedTimer clock;
        clock.start();
        for (qsizetype at = 0; at < bytes.size() && clock.elapsed() < 30000;) {
            const ssize_t n = ::write(pty.masterFd(), bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)));
            if (n > 0)
                at += n;
            if (n <= 0 || chunk > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

TEST_F(Sensor, NoReadingIsLostWhateverTheWireDoes)
{
    const WireCase cases[] = {
        {"clean CR LF lines", 50, [](int i) { return measurement(i) + "\r\n"; }, {}, 0},
        {"garbage before every line", 50, [](int i) { return garbage(i) + measurement(i) + "\r\n"; }, {}, 0},
        {"a NUL after the temperature", 50, [](int i) { return measurement(i) + QByteArray(1, '\0') + "\r\n"; }, {}, 0},
        {"lines ended by CR alone", 50, [](int i) { return measurement(i) + "\r"; }, {}, 0},
        {"lines ended by LF alone", 50, [](int i) { return measurement(i) + "\n"; }, {}, 0},
        {"CR, LF and CR LF by turns", 51,
         [](int i) { return measurement(i) + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n"); }, {}, 0},
        {"an endless line first", 50, [](int i) { return measurement(i) + "\r\n"; }, QByteArray(100000, 'Z'), 0},
        {"a burst of 2000 lines", 2000, [](int i) { return measurement(i) + "\r\n"; }, {}, 0},
        {"lines cut into 3-byte reads", 40, [](int i) { return measurement(i) + "\r\n"; }, {}, 3},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logPath);
        readings = 0;
        notices.clear();
        QByteArray all = c.before;
        for (int i = 0; i < c.lines; ++i)
            all += c.bytes(i);
        send(all, c.chunk);
        pumpUntil([&] { return readings >= c.lines; }, 20000);
        pumpFor(50);
        const int records = wholeRecords(logPath);
        EXPECT_EQ(readings, c.lines);
        EXPECT_EQ(records, c.lines);
        std::printf("[ figure ] %-28s sent %4d, logged %4d, lost %d\n", c.name, c.lines, records, c.lines - records);
        if (!c.before.isEmpty())
            EXPECT_EQ(notices.size(), 1) << "the endless line is told once";
        else
            EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    }
    EXPECT_EQ(session.lostLogRecords(), 0u);
}

TEST_F(Sensor, UnplugAndReplugUnderTheSameNameLosesNothingSentWhilePresent)
{
    // The session opened the pty directly; reopen it through a stable name.
    const QString link = dir.filePath("by-id-sensor");
    ASSERT_TRUE(QFile::link(pty.path(), link));
    ASSERT_TRUE(session.link().initPort(PortTable::instance().addExplicit(link)));
    session.link().setReconnect(true);
    int lost = 0, restored = 0;
    QObject::connect(&session.link(), &CSensorLink::portLost, [&] { ++lost; });
    QObject::connect(&session.link(), &CSensorLink::portRestored, [&] { ++restored; });

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pty.write(measurement(i) + "\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return readings == 10; }, 20000));

    pty.unplug();
    ASSERT_TRUE(pumpUntil([&] { return lost == 1; }, 20000));
    TestPty second;  // the adapter comes back as another device
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(second.path(), link));
    ASSERT_TRUE(pumpUntil([&] { return restored == 1; }, 20000));

    for (int i = 10; i < 20; ++i)
        ASSERT_TRUE(second.write(measurement(i) + "\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return readings == 20; }, 20000));
    EXPECT_EQ(wholeRecords(logPath), 20) << "the log settings were kept";
    std::printf("[ figure ] %-28s sent %4d, logged %4d, lost %d\n", "unplug and replug", 20, wholeRecords(logPath),
                20 - wholeRecords(logPath));
}

TEST_F(Sensor, FullDiskCostsWholeRecordsOnlyCountedAndToldOnce)
{
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir().mkdir(small));
    const bool mounted = ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=4k") == 0;
    // Without a small file system of our own, a device that is always full.
    const QString target = mounted ? small + "/readings.kel" : QStringLiteral("/dev/full");
    SensorSession full;
    QStringList told;
    QObject::connect(&full, &SensorSession::logWriteFailed, [&](const QString& m) { told.append(m); });
    full.applyLogSettings(true, target);

    const int lines = 80;  // about 8 KiB of records
    for (int i = 0; i < lines; ++i)
        full.handleLine(0, measurement(i) + "\r\n");
    const int written = mounted ? wholeRecords(target) : 0;
    if (mounted)
        ::umount(QFile::encodeName(small).constData());
    EXPECT_GT(lines - written, 0);
    EXPECT_EQ(full.lostLogRecords(), quint64(lines - written)) << "every lost record is counted";
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told.first().toStdString();
    std::printf("[ figure ] full disk (%s): %d records written whole, %d counted as lost\n",
                mounted ? "4 KiB tmpfs" : "/dev/full", written, lines - written);
}

// The control hosted as the viewer hosts it, on a simulated sensor behind a
// link that can go away and come back.
class ControlFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = fastSimulator({}, link);
        ASSERT_TRUE(sim->running());
        control = loader.createOnDevice(kel::ids::kControlClassId, &host, link, "simulated sensor");
        ASSERT_NE(control, nullptr) << loader.errorString().toStdString();
    }

    QTemporaryDir dir;
    const QString link = dir.filePath("sensor");
    std::unique_ptr<SensorSimulator> sim;
    QWidget host;
    KelControlLoader loader;
    _DKel* control = nullptr;
};

// With reconnection switched on.
TEST_F(ControlFault, ReconnectionReportsTheLossWithoutABoxAndComesBack)
{
    EXPECT_FALSE(control->Reconnect()) << "off unless the host asks";
    control->SetReconnect(true);
    EXPECT_TRUE(control->Reconnect());
    int readings = 0;
    QStringList lost, restored;
    QObject::connect(control, &_DKel::NewMeasAvailable, [&] { ++readings; });
    QObject::connect(control, &_DKel::portLost, [&](const QString& m) { lost.append(m); });
    QObject::connect(control, &_DKel::portRestored, [&](const QString& d) { restored.append(d); });
    ASSERT_TRUE(pumpUntil([&] { return readings >= 2; }, 20000));

    sim->vanish();
    ASSERT_TRUE(pumpUntil([&] { return !lost.isEmpty(); }, 20000));
    pumpFor(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no modal box while reconnecting";
    sim = fastSimulator({}, link);
    ASSERT_TRUE(sim->running());
    ASSERT_TRUE(pumpUntil([&] { return !restored.isEmpty(); }, 20000));
    EXPECT_EQ(restored.first(), link);
    const int before = readings;
    EXPECT_TRUE(pumpUntil([&] { return readings >= before + 2; }, 20000)) << "readings flow again";
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(ControlFault, WithoutReconnectionTheLossIsOneMessageBox)
{
    int lost = 0, boxes = 0;
    QObject::connect(control, &_DKel::portLost, [&] { ++lost; });
    QString text;
    whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [&](QWidget* w) {
                  ++boxes;
                  text = static_cast<QMessageBox*>(w)->text();
                  static_cast<QMessageBox*>(w)->accept();
              });
    sim->vanish();
    ASSERT_TRUE(pumpUntil([&] { return boxes == 1; }, 20000));
    EXPECT_TRUE(text.contains(link)) << text.toStdString();
    EXPECT_EQ(lost, 0);
}

}  // namespace
