// A record the file system takes only in part (a full disk, a file size
// limit) must not stay in the log half-written: the next record would follow
// the torn one on the same line. The file size limit of the process makes the
// system accept only the first bytes of a record.

#include "control/link/MeasurementLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

const QDateTime kWhen(QDate(2024, 3, 5), QTime(7, 8, 9));
const QByteArray kLine = "MEASUREMENT\t4821\t1234\tOxygen:\t250.52\tSaturation:\t95.10\tTemperature:\t12.30\r\n";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files of this process may not grow past `bytes` while the object lives. A
// write across the limit is cut short (or refused with EFBIG) instead of
// raising SIGXFSZ, which is ignored meanwhile.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

TEST(MeasurementLogShortWrite, APartlyWrittenRecordIsCutBackAndReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("readings.kel");
    MeasurementLog log;
    ASSERT_TRUE(log.append(path, kLine, kWhen).written);
    const QByteArray whole = readAll(path);
    ASSERT_EQ(whole, "2024-03-05\t07:08:09\t" + kLine);

    MeasurementLog::Result torn;
    bool limited = false;
    {
        // Room for the first 10 bytes of the next record only. Nothing is
        // reported in here: the limit would cut the test's own output short
        // when it goes to a file.
        ScopedFileSizeLimit limit(rlim_t(whole.size() + 10));
        limited = limit.ok();
        if (limited)
            torn = log.append(path, kLine, kWhen);
    }
    ASSERT_TRUE(limited) << "the file size limit could not be set";
    EXPECT_FALSE(torn.written) << "a torn record was reported as written";
    EXPECT_TRUE(torn.streakStarted);
    EXPECT_TRUE(torn.error.contains("readings.kel")) << torn.error.toStdString();
    EXPECT_EQ(readAll(path), whole) << "the first bytes of the lost record stayed in the log";
    EXPECT_EQ(log.lostRecords(), 1u);

    // With room again, the next record starts on a line of its own.
    EXPECT_TRUE(log.append(path, kLine, kWhen).written);
    EXPECT_EQ(readAll(path), whole + whole);
}

}  // namespace
