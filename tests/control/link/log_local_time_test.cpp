// The log's time stamp is the local clock of the machine that logs, in zones
// far from UTC too (with half- and quarter-hour offsets and daylight saving).
// The expectations are written out, not computed with the product's own call,
// and every case sets its zone, so the test holds on a machine that runs in UTC.

#include "control/link/MeasurementLog.h"
#include "tests/support/ScopedTimeZone.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>

namespace {


TEST(LogTimeStamp, IsTheLocalClockOfTheZoneTheMachineRunsIn)
{
    struct Case {
        const char* zone;
        QDateTime utc;
        const char* stamp;
    };
    const QDateTime newYear(QDate(1999, 12, 31), QTime(23, 0, 5), Qt::UTC);
    const QDateTime july(QDate(2024, 7, 1), QTime(0, 0, 0), Qt::UTC);
    const Case cases[] = {
        {"Pacific/Chatham", newYear, "2000-01-01\t12:45:05"},   // +13:45, summer: the next day and year
        {"Pacific/Chatham", july, "2024-07-01\t12:45:00"},      // +12:45, winter
        {"America/St_Johns", newYear, "1999-12-31\t19:30:05"},  // -3:30
        {"America/St_Johns", july, "2024-06-30\t21:30:00"},     // -2:30, summer: the day before
        {"UTC", july, "2024-07-01\t00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(kel::formatLogRecord(c.utc, "x\r\n"), QByteArray(c.stamp) + "\tx\r\n");
    }
}

TEST(LogTimeStamp, ARecordWrittenNowCarriesTheLocalClock)
{
    ScopedTimeZone zone("Pacific/Chatham");
    QTemporaryDir dir;
    const QString path = dir.filePath("now.kel");
    MeasurementLog log;

    // The C library's view of the local clock, before and after the write.
    // The seconds come from the fine real-time clock, as the log's do:
    // std::time reads a coarse clock that can still show the last second
    // for a few milliseconds after the log has stamped the next one.
    const auto localNow = [] {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d\t%H:%M:%S", &local);
        return QByteArray(text);
    };
    const QByteArray before = localNow();
    ASSERT_TRUE(log.append(path, "x\r\n").written);
    const QByteArray after = localNow();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stamp = file.readAll().left(19);
    EXPECT_TRUE(stamp == before || stamp == after)
        << stamp.toStdString() << " is neither " << before.toStdString() << " nor " << after.toStdString();
}

}  // namespace
