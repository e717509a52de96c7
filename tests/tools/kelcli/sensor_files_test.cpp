// One sensor's day files in a folder: named for the sensor and the local day
// of each reading, a new file from the first reading after local midnight
// (the reading's time is the clock, so the test crosses midnight at once),
// and readings that came before the sensor said who it is kept, not lost.
#include "csv/ReadingCsv.h"
#include "tools/kelcli/SensorFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace kelcli;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

QByteArray line(const char* serial, const char* oxygen)
{
    return QByteArray("MEASUREMENT\t4821\t") + serial + "\tOxygen:\t" + oxygen + "\tSaturation:\t95.10\tTemperature:\t12.30";
}

SensorFiles::Targets inFolder(const QTemporaryDir& dir)
{
    const QByteArray d = QFile::encodeName(dir.path());
    return {{}, {}, d, d, "unidentified-ttyUSB0"};
}

TEST(KelcliSensorFiles, DayFilesRollOverAtLocalMidnight)
{
    QTemporaryDir dir;
    SensorFiles files(inFolder(dir));
    QString error;
    ASSERT_TRUE(files.open(&error)) << error.toStdString();
    files.setIdentity("4821", "1234");
    const Reading r{250.5f, 95.1f, 12.3f};
    // The last moment of one local day and the first of the next, and a
    // reading at the year's turn, whatever zone the test runs in.
    const qint64 times[] = {localMs(2026, 12, 13, 23, 59, 59, 900), localMs(2026, 12, 14, 0, 0, 0, 100),
                            localMs(2026, 12, 31, 23, 59, 59, 999), localMs(2027, 1, 1, 0, 0, 0, 0)};
    for (qint64 at : times)
        files.add(at, line("1234", "250.50"), r);

    const struct {
        const char* stem;
        const char* recordStart;
    } days[] = {{"4821-1234-20261213", "2026-12-13\t23:59:59\t"},
                {"4821-1234-20261214", "2026-12-14\t00:00:00\t"},
                {"4821-1234-20261231", "2026-12-31\t23:59:59\t"},
                {"4821-1234-20270101", "2027-01-01\t00:00:00\t"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(days[i].stem);
        const QByteArray log = contentOf(dir.filePath(QString::fromLatin1(days[i].stem) + ".kel"));
        EXPECT_EQ(log, days[i].recordStart + QByteArray("MEASUREMENT\t4821\t1234\tOxygen:\t250.50\tSaturation:\t95.10"
                                                        "\tTemperature:\t12.30\r\n"));
        // The CSV keeps UTC times; only its name follows the local day.
        const QByteArray csv = contentOf(dir.filePath(QString::fromLatin1(days[i].stem) + ".csv"));
        EXPECT_EQ(csv, kel::csv::kCsvHeader + kel::csv::csvRow(times[i], line("1234", "250.50"), r));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 8);
    EXPECT_EQ(files.lostLogRecords(), 0u);
}

TEST(KelcliSensorFiles, ReadingsBeforeTheSensorIsKnownWaitAndAreNeverLost)
{
    const qint64 start = localMs(2026, 12, 13, 10, 0, 0, 0);
    const Reading r{1, 2, 3};
    auto recordsIn = [](const QString& path) { return int(contentOf(path).count("\r\n")); };
    {
        SCOPED_TRACE("the name comes after three readings: they are written first, in order");
        QTemporaryDir dir;
        SensorFiles files(inFolder(dir));
        QString error;
        ASSERT_TRUE(files.open(&error));
        for (int i = 0; i < 3; ++i)
            files.add(start + i * 1000, line("77", QByteArray::number(i).constData()), r);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no file without a name";
        EXPECT_EQ(files.waiting(), 3);
        files.setIdentity("4821", "77");
        files.add(start + 3000, line("77", "3"), r);
        const QByteArray log = contentOf(dir.filePath("4821-77-20261213.kel"));
        EXPECT_EQ(log.count("\r\n"), 4);
        EXPECT_TRUE(log.startsWith("2026-12-13\t10:00:00\t")) << log.toStdString();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(log.indexOf("Oxygen:\t" + QByteArray::number(i)) >= 0, true) << i;
        EXPECT_LT(log.indexOf("Oxygen:\t0"), log.indexOf("Oxygen:\t3"));
    }
    {
        SCOPED_TRACE("a sensor that never says it: the port's file after the bound, and at the end");
        QTemporaryDir dir;
        SensorFiles files(inFolder(dir));
        QStringList warnings;
        files.warn = [&](const QString& w) { warnings.append(w); };
        QString error;
        ASSERT_TRUE(files.open(&error));
        for (int i = 0; i < SensorFiles::kMaxWaiting + 5; ++i)
            files.add(start + i, line("x", "1"), r);
        EXPECT_EQ(files.waiting(), 0);
        EXPECT_EQ(recordsIn(dir.filePath("unidentified-ttyUSB0-20261213.kel")), SensorFiles::kMaxWaiting + 5);
        EXPECT_EQ(warnings.size(), 1) << "told once";
        files.setIdentity("4821", "9");  // it said so at last
        files.add(start + 1000, line("9", "1"), r);
        EXPECT_EQ(recordsIn(dir.filePath("4821-9-20261213.kel")), 1);
    }
    {
        QTemporaryDir dir;
        SensorFiles files(inFolder(dir));
        QString error;
        ASSERT_TRUE(files.open(&error));
        files.add(start, line("x", "1"), r);
        files.flush();  // the run ends
        EXPECT_EQ(recordsIn(dir.filePath("unidentified-ttyUSB0-20261213.kel")), 1);
    }
}

TEST(KelcliSensorFiles, AnyIdentityNamesAFileInTheFolderAndNothingElse)
{
    // The words come from the wire: whatever they hold, the day file is one
    // name in the folder (the rule is the sensor's name, as topics use it).
    QTemporaryDir dir;
    SensorFiles files(inFolder(dir));
    QString error;
    ASSERT_TRUE(files.open(&error));
    files.setIdentity("4821", "../../x");
    const qint64 at = localMs(2026, 12, 13, 12, 0, 0, 0);
    files.add(at, line("../../x", "1"), {});
    EXPECT_EQ(files.waiting(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"4821-%2E.%2F..%2Fx-20261213.csv", "4821-%2E.%2F..%2Fx-20261213.kel"}));
}

}  // namespace

TEST(KelcliSensorFiles, ALinkPlantedAtADayFilesNameIsRefusedNotFollowed)
{
    // Day file names are easy to foresee: somebody with a right to the folder
    // may put a link there that leads elsewhere.
    QTemporaryDir dir, elsewhere;
    const QString target = elsewhere.filePath("precious");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    const qint64 at = localMs(2026, 12, 13, 12, 0, 0, 0);
    const QString kel = dir.filePath("4821-1234-20261213.kel"), csv = dir.filePath("4821-1234-20261213.csv");
    ASSERT_TRUE(QFile::link(target, kel));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(csv).constData()), 0);  // a hard link

    SensorFiles files(inFolder(dir));
    QStringList warnings;
    files.warn = [&](const QString& text) { warnings << text; };
    QString error;
    ASSERT_TRUE(files.open(&error)) << error.toStdString();
    files.setIdentity("4821", "1234");
    for (int i = 0; i < 3; ++i)
        files.add(at + i * 1000, line("1234", "250.50"), Reading{250.5f, 95.1f, 12.3f});

    EXPECT_EQ(contentOf(target), "keep me\n");
    EXPECT_EQ(files.lostLogRecords(), 3u);
    EXPECT_EQ(files.lostCsvRows(), 3u);
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();  // once per streak and file kind
    EXPECT_TRUE(warnings[0].contains(kel) && warnings[0].contains("symbolic link")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains(csv) && warnings[1].contains("hard links")) << warnings[1].toStdString();
}
