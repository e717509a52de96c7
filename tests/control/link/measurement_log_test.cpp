// The measurement log's records must be byte-exact (other programs parse the
// file), appended and never overwritten, and a record that cannot be written
// must be counted and reported once per streak of failures.
#include "control/link/MeasurementLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace {

const QDateTime kWhen(QDate(2024, 3, 5), QTime(7, 8, 9));

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct RecordCase {
    const char* legend;
    QByteArray line;
    QByteArray expected;  // after the time stamp and its tab
};

TEST(MeasurementLogRecord, KeepsTabsAndLineEndRemovesSpacesAndHashes)
{
    const RecordCase cases[] = {
        {"plain line kept byte for byte",
         "MEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n",
         "MEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n"},
        {"spaces and # removed everywhere",
         "MEASUREMENT \t4821\t#1234\tOxygen: \t 250.52\tSaturation:\t95.10 #\tTemperature:\t12.30 \r\n",
         "MEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n"},
        {"bytes above 127 pass unchanged", "MEASU\t\xB0\xBA\xB5\r\n", "MEASU\t\xB0\xBA\xB5\r\n"},
        // A line cut at a NUL byte has lost its line end: the record still ends
        // its line, or every later record would be glued onto it.
        {"line cut before its line end", "MEASUREMENT\t4821\tTemperature:\t20.3",
         "MEASUREMENT\t4821\tTemperature:\t20.3\r\n"},
        {"line end of CR alone", "MEASU\t1\r", "MEASU\t1\r\n"},
        {"only removable characters", "# # ", "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kel::formatLogRecord(kWhen, c.line), "2024-03-05\t07:08:09\t" + c.expected)
            << c.legend;
    }
}

TEST(MeasurementLogRecord, StampIsLocalTimeWithFixedWidthFields)
{
    // A UTC time is written as the local clock shows it.
    const QDateTime utc = QDateTime(QDate(1999, 12, 31), QTime(23, 0, 5), Qt::UTC);
    const QByteArray expected = utc.toLocalTime().toString("yyyy-MM-dd\tHH:mm:ss").toLatin1() + "\tx\r\n";
    EXPECT_EQ(kel::formatLogRecord(utc, "x\r\n"), expected);
    EXPECT_EQ(kel::formatLogRecord(QDateTime(QDate(2005, 1, 2), QTime(0, 0, 0)), "x\r\n"),
              "2005-01-02\t00:00:00\tx\r\n");
}

class MeasurementLogFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("readings.kel");
    MeasurementLog log;
};

TEST_F(MeasurementLogFile, AppendsRecordsKeepingWhatWasThere)
{
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    const QByteArray line = "MEASUREMENT\t4821\t1234\tOxygen:\t1\tSaturation:\t2\tTemperature:\t3\r\n";
    // Two readings in the same second: two records with the same stamp.
    EXPECT_TRUE(log.append(path, line, kWhen).written);
    EXPECT_TRUE(log.append(path, line, kWhen).written);
    const QByteArray record = "2024-03-05\t07:08:09\t" + line;
    EXPECT_EQ(readAll(path), "earlier\r\n" + record + record);
    EXPECT_EQ(log.lostRecords(), 0u);
}

TEST_F(MeasurementLogFile, CreatesTheFileAndHoldsNoHandleBetweenRecords)
{
    ASSERT_TRUE(log.append(path, "a\r\n", kWhen).written);
    // Another program moves the file away between two readings.
    const QString moved = dir.filePath("moved.kel");
    ASSERT_TRUE(QFile::rename(path, moved));
    ASSERT_TRUE(log.append(path, "b\r\n", kWhen).written);
    EXPECT_EQ(readAll(moved), "2024-03-05\t07:08:09\ta\r\n");
    EXPECT_EQ(readAll(path), "2024-03-05\t07:08:09\tb\r\n");
}

TEST_F(MeasurementLogFile, LostRecordsAreCountedAndReportedOncePerStreak)
{
    const QString missingFolder = dir.filePath("no/such/folder/readings.kel");

    const auto first = log.append(missingFolder, "a\r\n", kWhen);
    EXPECT_FALSE(first.written);
    EXPECT_TRUE(first.streakStarted);
    EXPECT_TRUE(first.error.contains(QDir::toNativeSeparators(missingFolder))) << first.error.toStdString();

    const auto second = log.append(missingFolder, "b\r\n", kWhen);
    EXPECT_FALSE(second.written);
    EXPECT_FALSE(second.streakStarted) << "the user hears once per streak";
    EXPECT_EQ(log.lostRecords(), 2u);

    // A success ends the streak; the next failure is reported again.
    EXPECT_TRUE(log.append(path, "c\r\n", kWhen).written);
    const auto third = log.append(dir.path(), "d\r\n", kWhen);  // a folder, not a file
    EXPECT_FALSE(third.written);
    EXPECT_TRUE(third.streakStarted);
    const auto empty = log.append(QString(), "e\r\n", kWhen);
    EXPECT_FALSE(empty.written);
    EXPECT_FALSE(empty.streakStarted);
    EXPECT_FALSE(empty.error.isEmpty());
    EXPECT_EQ(log.lostRecords(), 4u);
    EXPECT_EQ(readAll(path), "2024-03-05\t07:08:09\tc\r\n");
}

TEST_F(MeasurementLogFile, FullDiskNamesItselfWithoutAWarningPerRecord)
{
    // Qt's own warnings (a seek on a device, say) would flood a long run.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    const auto r1 = log.append("/dev/full", "a\r\n", kWhen);
    const auto r2 = log.append("/dev/full", "b\r\n", kWhen);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(r1.written);
    EXPECT_TRUE(r1.error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r1.error.toStdString();
    EXPECT_FALSE(r2.written);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(MeasurementLogFile, NameThatIsNotValidTextIsUsedByteForByte)
{
    const QByteArray name = QFile::encodeName(dir.path()) + "/log-\xff\xfe.kel";
    ASSERT_TRUE(log.appendNative(name, "a\r\n", kWhen).written);
    QFile f;
    const int fd = ::open(name.constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << "the file was not made under the name given";
    ASSERT_TRUE(f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(f.readAll(), "2024-03-05\t07:08:09\ta\r\n");
}

}  // namespace
