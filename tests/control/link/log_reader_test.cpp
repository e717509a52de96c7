// The measurement log reader where its block reading has edges: a line
// across the end of a block, the last line without its line feed, LF and
// CR LF, an empty log, lines too long to keep (at the limit, across blocks),
// malformed lines between records, and a stamp with a letter in it.
#include "control/link/LogRecord.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kel::LogReader;

constexpr qint64 kDay = 2460371;  // 2024-03-01 as a Julian day
const QByteArray kLine = "MEASUREMENT\t4821\t1234\tOxygen:\t250.50\tSaturation:\t95.25\tTemperature:\t20.75";

QByteArray record(int second, const QByteArray& end = "\r\n")
{
    return QByteArray("2024-03-01\t10:00:") + (second < 10 ? "0" : "") + QByteArray::number(second) + '\t' + kLine
        + end;
}

// A malformed line that makes the whole line (with its LF) `size` bytes.
QByteArray filler(qsizetype size)
{
    return QByteArray(size - 1, 'x') + '\n';
}

struct Read {
    std::vector<qint64> seconds;  // of the day's 10:00:00
    qint64 lines = 0;
    qint64 malformed = 0;
};

Read readAll(const QByteArray& content)
{
    QByteArray bytes = content;
    QBuffer device(&bytes);
    EXPECT_TRUE(device.open(QIODevice::ReadOnly));
    LogReader reader(device);
    Read r;
    reader.read([&](const kel::LogRecord& rec) {
        EXPECT_FLOAT_EQ(rec.reading.concentration, 250.5f);
        EXPECT_FLOAT_EQ(rec.reading.saturation, 95.25f);
        EXPECT_FLOAT_EQ(rec.reading.temperature, 20.75f);
        r.seconds.push_back(rec.seconds - kDay * 86400 - 10 * 3600);
    });
    r.lines = reader.lines();
    r.malformed = reader.malformed();
    return r;
}

}  // namespace

TEST(LogReader, ReadsEveryRecordWhereverTheBlocksEnd)
{
    const qsizetype block = LogReader::kBlock, longest = LogReader::kMaxLine - 1;
    struct Case {
        const char* name;
        QByteArray content;
        std::vector<qint64> seconds;
        qint64 malformed;
    } cases[] = {
        {"empty", "", {}, 0},
        {"blank lines only", "\r\n \n\t\r\n", {}, 0},
        {"CR LF", record(1) + record(2), {1, 2}, 0},
        {"LF", record(1, "\n") + record(2, "\n"), {1, 2}, 0},
        {"last line without its line feed", record(1) + record(2, ""), {1, 2}, 0},
        {"last line a bare CR", record(1) + record(2, "\r"), {1, 2}, 0},
        {"malformed lines between records",
         record(1) + "garbage\r\n" + "2024-03-01\t10:00:03\tPROMPT#\r\n" + "\r\n" + record(4), {1, 4}, 2},
        {"a letter in the year", record(1) + "2O24-03-01\t10:00:02\t" + kLine + "\r\n", {1}, 1},
        {"no such day", "2024-02-30\t10:00:02\t" + kLine + "\r\n" + record(3), {3}, 1},
        {"no such second", "2024-03-01\t10:00:60\t" + kLine + "\r\n" + record(3), {3}, 1},
        // The record that starts 40 bytes before the first block's end, and
        // one that ends exactly there.
        {"record across the block's end", filler(block - 40) + record(1) + record(2), {1, 2}, 1},
        {"record ending at the block's end", filler(block - record(1).size()) + record(1) + record(2), {1, 2}, 1},
        // The longest line kept, with its LF, is kMaxLine - 1 bytes.
        {"longest line kept",
         record(1) + record(2, QByteArray(longest - record(2, "\n").size(), ' ') + "\n") + record(3), {1, 2, 3}, 0},
        {"one byte longer", record(1) + record(2, QByteArray(longest + 1 - record(2, "\n").size(), ' ') + "\n") + record(3),
         {1, 3}, 1},
        {"longest last line kept, without its LF", record(1) + record(2, QByteArray(longest - record(2, "").size(), ' ')),
         {1, 2}, 0},
        {"overlong line over two blocks", record(1) + filler(2 * block + 7) + record(2), {1, 2}, 1},
        {"overlong last line", record(1) + QByteArray(3 * LogReader::kMaxLine, 'x'), {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readAll(c.content);
        EXPECT_EQ(r.seconds, c.seconds);
        EXPECT_EQ(r.malformed, c.malformed);
        EXPECT_EQ(r.lines, qint64(c.seconds.size()) + c.malformed);
    }
}

TEST(LogReader, AManyDayLogReadsEachStampAsItStands)
{
    // Records around midnight and a leap day: the reader's memory of the
    // last day must never lend a record another day's date.
    const QByteArray log = "2024-02-28\t23:59:59\t" + kLine + "\r\n" + "2024-02-29\t00:00:00\t" + kLine + "\r\n"
        + "2024-02-29\t23:59:59\t" + kLine + "\r\n" + "2024-03-01\t00:00:01\t" + kLine + "\r\n"
        + "2024-02-29\t12:00:00\t" + kLine + "\r\n";
    const Read r = readAll(log);
    const qint64 midnight = -10 * 3600;
    EXPECT_EQ(r.seconds, (std::vector<qint64>{midnight - 86400 - 1, midnight - 86400, midnight - 1, midnight + 1,
                                              midnight - 86400 / 2}));
    EXPECT_EQ(r.malformed, 0);
}
