// The log index against a brute-force pass over the readings the test wrote:
// every level of the summaries, the columns of a drawing at many zooms, the
// statistics of a range and the readings read back, and the files' edges
// (line ends, lines across reading strides, malformed lines, a file that
// grows, several files and sensors, clock changes).
#include "viewer/review/LogIndex.h"

#include "tests/support/ScopedTimeZone.h"
#include "tests/viewer/review/ReviewTestLogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace reviewtest;
using kel::review::Column;
using kel::review::LogIndex;
using kel::review::Summary;
using kel::review::SummaryPyramid;

namespace {

const qint64 kStart = QDateTime(QDate(2026, 3, 1), QTime(22, 0), Qt::UTC).toMSecsSinceEpoch();

// The test's readings are in time order, so a range is found by halving.
Summary bruteSummary(const std::vector<Sample>& readings, qint64 from, qint64 to)
{
    Summary s;
    auto r = std::partition_point(readings.begin(), readings.end(), [from](const Sample& x) { return x.ms < from; });
    for (; r != readings.end() && r->ms <= to; ++r)
        s.add(*r);
    return s;
}

void expectSameSummary(const Summary& got, const Summary& want, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(got.records, want.records);
    if (want.records == 0)
        return;
    EXPECT_EQ(got.firstMs, want.firstMs);
    EXPECT_EQ(got.lastMs, want.lastMs);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(got.count[k], want.count[k]) << "curve " << k;
        if (want.count[k] == 0)
            continue;
        EXPECT_EQ(got.min[k], want.min[k]) << "curve " << k;
        EXPECT_EQ(got.max[k], want.max[k]) << "curve " << k;
        EXPECT_NEAR(got.mean[k], want.mean[k], 1e-6 * std::abs(want.mean[k]) + 1e-9) << "curve " << k;
        EXPECT_NEAR(got.variance(k), want.variance(k), 1e-6 * want.variance(k) + 1e-9) << "curve " << k;
    }
}

// Every node of every level is the brute-force summary of the readings in its time span.
void expectPyramidMatches(const LogIndex& index, int set, const std::vector<Sample>& readings)
{
    const SummaryPyramid& p = index.set(set).pyramid;
    ASSERT_EQ(p.records(), qint64(readings.size()));
    for (int l = 0; l < p.levelCount(); ++l) {
        for (size_t i = 0; i < p.level(l).size(); ++i) {
            const Summary& node = p.level(l)[i];
            expectSameSummary(node, bruteSummary(readings, node.firstMs, node.lastMs),
                              "level " + std::to_string(l) + " node " + std::to_string(i));
            if (::testing::Test::HasFailure())
                return;
        }
    }
    expectSameSummary(p.whole(), bruteSummary(readings, LLONG_MIN, LLONG_MAX), "whole");
}

// The columns of a drawing equal the brute-force min and max of the readings
// in each; where a leaf of readings is shorter than a column, its readings
// count in the column of its middle.
void expectColumnsMatch(const LogIndex& index, int set, const std::vector<Sample>& readings, qint64 from,
                        double msPerColumn, int width)
{
    std::vector<Column> got;
    index.columns(set, from, msPerColumn, width, got);
    std::vector<Summary> want(static_cast<size_t>(width));
    const std::vector<Summary>& leaves = index.set(set).pyramid.level(0);
    size_t leaf = 0;
    auto columnOf = [&](qint64 ms) { return std::floor(double(ms - from) / msPerColumn); };
    for (const Sample& r : readings) {
        while (leaves[leaf].lastMs < r.ms)
            ++leaf;
        const Summary& l = leaves[leaf];
        const double c = double(l.lastMs - l.firstMs) < msPerColumn ? columnOf(l.firstMs + (l.lastMs - l.firstMs) / 2)
                                                                     : columnOf(r.ms);
        if (c >= 0 && c < width)
            want[size_t(c)].add(r);
    }
    for (int c = 0; c < width; ++c) {
        SCOPED_TRACE("column " + std::to_string(c) + " of " + std::to_string(msPerColumn) + " ms");
        ASSERT_EQ(got[size_t(c)].records, want[size_t(c)].records);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(got[size_t(c)].count[k], want[size_t(c)].count[k]);
            if (want[size_t(c)].count[k] == 0)
                continue;
            ASSERT_EQ(got[size_t(c)].min[k], want[size_t(c)].min[k]);
            ASSERT_EQ(got[size_t(c)].max[k], want[size_t(c)].max[k]);
        }
    }
}

class LogIndexTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(LogIndexTest, EveryLevelAndEveryZoomEqualsABruteForcePass)
{
    // Enough readings for four levels above the leaves, gaps and missing values among them.
    const std::vector<Sample> readings = wanderingReadings(kStart, 40000, 7);
    ASSERT_TRUE(writeFile(path("ship.kel"), kelLog(readings)));
    LogIndex index;
    ASSERT_TRUE(index.open({path("ship.kel")}));
    index.indexAll();
    ASSERT_EQ(index.setCount(), 1);
    EXPECT_EQ(index.set(0).name(), "4821 1234");
    EXPECT_EQ(index.set(0).intervalMs, 1000);
    EXPECT_EQ(index.malformed(), 0);
    EXPECT_GE(index.set(0).pyramid.levelCount(), 5);
    expectPyramidMatches(index, 0, readings);

    const qint64 first = readings.front().ms, span = readings.back().ms - first;
    // From the whole log on 1000 columns down to a reading every 40 columns.
    for (const double msPerColumn : {span / 1000.0, span / 7777.0, 31000.0, 3000.0, 999.0, 25.0}) {
        expectColumnsMatch(index, 0, readings, first + qint64(span * 0.37), msPerColumn, 1000);
        if (HasFailure())
            return;
    }
    // Statistics of ranges that cut through leaves and gaps, and the readings read back.
    for (const auto& [from, to] : std::vector<std::pair<qint64, qint64>>{
             {first, first + span}, {first + 12345678, first + 98765432}, {first - 5000, first + 31500},
             {first + 777777, first + 777777}, {first + span + 1, first + span + 10}}) {
        expectSameSummary(index.summarise(0, from, to), bruteSummary(readings, from, to),
                          "range from " + std::to_string(from - first));
    }
    const qint64 from = readings[5000].ms - 10, to = readings[5200].ms + 10;
    const std::vector<Sample> back = index.readings(0, from, to);
    ASSERT_EQ(back.size(), 203u);  // with the one before and the one after
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].ms, readings[4999 + i].ms);
    const auto near = index.readingNear(0, readings[12345].ms + 400);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->ms, readings[12345].ms);
}

TEST_F(LogIndexTest, LineEndsStridesAndMalformedLines)
{
    // More than one reading stride (4 MB), lines ending in CR LF or LF only,
    // malformed lines between records, blank lines and a last line without
    // its line end.
    const std::vector<Sample> readings = wanderingReadings(kStart, 60000, 11, 0);
    QByteArray log;
    int malformed = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        QByteArray record = kelRecord(readings[i]);
        if (i % 3 == 0)
            record.replace("\r\n", "\n");
        if (i + 1 == readings.size())
            record.chop(2);
        log += record;
        if (i % 1000 == 500) {
            log += (i % 2000 == 500) ? QByteArray("2026-13-01\t10:00:00\tMEASUREMENT\t1\t2\tOxygen:\t1\r\n")
                                     : QByteArray("garbage without a stamp\n");
            log += "\r\n";
            ++malformed;
        }
    }
    log += QByteArray();
    ASSERT_TRUE(writeFile(path("a.kel"), log));
    LogIndex index;
    ASSERT_TRUE(index.open({path("a.kel")}));
    index.indexAll();
    EXPECT_EQ(index.malformed(), malformed);
    EXPECT_EQ(index.files()[0].records, qint64(readings.size()));
    EXPECT_EQ(index.files()[0].lines, qint64(readings.size()) + malformed);
    expectPyramidMatches(index, 0, readings);
}

TEST_F(LogIndexTest, EmptyUnreadableAndRecordlessFilesAreNamed)
{
    ASSERT_TRUE(writeFile(path("empty.kel"), {}));
    ASSERT_TRUE(writeFile(path("noise.kel"), QByteArray("no record here\n\x01\x02\n") + QByteArray(70000, 'x')));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.kel"));
    LogIndex index;
    EXPECT_FALSE(index.open({path("missing.kel"), path("folder.kel")}));
    ASSERT_TRUE(index.open({path("empty.kel"), path("noise.kel"), path("missing.kel")}));
    index.indexAll();
    EXPECT_EQ(index.setCount(), 0);
    EXPECT_EQ(index.malformed(), 3);  // the overlong line too
    const QStringList problems = index.problems();
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems.filter("empty.kel is empty").size(), 1);
    EXPECT_EQ(problems.filter("noise.kel holds no readings").size(), 1);
    EXPECT_EQ(problems.filter("missing.kel cannot be read").size(), 1);
}

TEST_F(LogIndexTest, FilesOfOneSensorJoinInTimeOrderAndSensorsStayApart)
{
    // Two day files of one sensor given the later first, a CSV export of the
    // same sensor after them, and a second sensor interleaved in one CSV.
    const std::vector<Sample> day1 = wanderingReadings(kStart, 3000, 1, 0);
    const std::vector<Sample> day2 = wanderingReadings(day1.back().ms + 5000, 3000, 2, 0);
    const std::vector<Sample> later = wanderingReadings(day2.back().ms + 60000, 500, 3, 0);
    const std::vector<Sample> other = wanderingReadings(day2.back().ms + 60500, 500, 4, 0);
    ASSERT_TRUE(writeFile(path("day2.kel"), kelLog(day2)));
    ASSERT_TRUE(writeFile(path("day1.kel"), kelLog(day1)));
    QByteArray csv = "time,model,serial,oxygen_uM,saturation_percent,temperature_C\n";
    for (size_t i = 0; i < later.size(); ++i) {
        // Every other row as an export for a water writes it: three
        // compensated columns after the temperature, read past.
        const QByteArray row = csvRecord(later[i]);
        csv += i % 2 ? row : row.chopped(1) + ",251.5,,8\n";
        csv += csvRecord(other[i], "\"4831\"", "77");
    }
    csv += "2026-03-01T10:00:00.000Z,4821,1234,1,2\n";          // a field short
    csv += "2026-03-01T10:00:00.000Z,4821,1234,1,2,3,4\n";      // one field more than the sensor's
    csv += "2026-03-01T10:00:00.000Z,4821,1234,1,2,3,4,5,x\n";  // a compensated column that is no number
    ASSERT_TRUE(writeFile(path("export.csv"), csv));

    LogIndex index;
    ASSERT_TRUE(index.open({path("export.csv"), path("day2.kel"), path("day1.kel")}));
    EXPECT_EQ(index.orderedPaths(), QStringList({path("day1.kel"), path("day2.kel"), path("export.csv")}));
    index.indexAll();
    EXPECT_EQ(index.malformed(), 3);
    ASSERT_EQ(index.setCount(), 2);
    std::vector<Sample> joined = day1;
    joined.insert(joined.end(), day2.begin(), day2.end());
    joined.insert(joined.end(), later.begin(), later.end());
    expectPyramidMatches(index, 0, joined);
    EXPECT_EQ(index.set(1).name(), "4831 77");
    expectPyramidMatches(index, 1, other);
    const std::vector<Sample> back = index.readings(1, other[100].ms, other[102].ms);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[1].ms, other[100].ms);
}

TEST_F(LogIndexTest, ANewSensorOnEveryLineMakesNoMoreThanTheMostSets)
{
    QByteArray csv;
    const std::vector<Sample> readings = wanderingReadings(kStart, 100, 5, 0);
    for (int i = 0; i < 100; ++i)
        csv += csvRecord(readings[size_t(i)], "4821", QByteArray::number(i));
    ASSERT_TRUE(writeFile(path("many.csv"), csv));
    LogIndex index;
    ASSERT_TRUE(index.open({path("many.csv")}));
    index.indexAll();
    EXPECT_EQ(index.setCount(), LogIndex::kMaxSensors);
    EXPECT_EQ(index.otherSensorReadings(), 100 - LogIndex::kMaxSensors);
    EXPECT_EQ(index.records(), LogIndex::kMaxSensors);
}

TEST_F(LogIndexTest, ClockTimesAcrossMidnightAndDaylightSavingChanges)
{
    // Local stamps read back as the instants they were written at: the hour
    // repeated in autumn (Berlin 02:00-03:00 twice), the hour skipped in
    // spring, Chatham's change at 02:45, and midnight in each. Five hours of
    // a reading every 7 s; and two and a half of one a second from the
    // start of the repeated hour, so that the file, read in two halves at
    // once, is split within the hour's second pass.
    struct Case {
        const char* zone;
        QDateTime from;  // UTC
        int stepS = 7;
        int count = 5 * 3600 / 7;
    };
    const Case cases[] = {
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 24), QTime(21, 30), Qt::UTC)},
        {"Europe/Berlin", QDateTime(QDate(2026, 3, 28), QTime(22, 30), Qt::UTC)},
        {"Pacific/Chatham", QDateTime(QDate(2026, 4, 4), QTime(12, 0), Qt::UTC)},
        {"Pacific/Chatham", QDateTime(QDate(2026, 9, 26), QTime(11, 0), Qt::UTC)},
        {"Europe/Berlin", QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC), 1, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from.toString(Qt::ISODate).toStdString());
        ScopedTimeZone zone(c.zone);
        std::vector<Sample> readings = wanderingReadings(c.from.toMSecsSinceEpoch(), c.count, 5, 0);
        for (size_t i = 0; i < readings.size(); ++i)
            readings[i].ms = c.from.toMSecsSinceEpoch() + qint64(i) * c.stepS * 1000;
        const QString file = path(QString::fromLatin1(c.zone).replace('/', '_') + ".kel");
        ASSERT_TRUE(writeFile(file, kelLog(readings)));
        LogIndex index;
        ASSERT_TRUE(index.open({file}));
        index.indexAll();
        ASSERT_EQ(index.setCount(), 1);
        expectPyramidMatches(index, 0, readings);
        const std::vector<Sample> back = index.readings(0, readings[1].ms, readings[readings.size() - 2].ms, 100000);
        ASSERT_EQ(back.size(), readings.size());
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i].ms, readings[i].ms) << i;
    }
}

TEST_F(LogIndexTest, AGrowingLogIsReadOnFromWhereItEnded)
{
    const std::vector<Sample> readings = wanderingReadings(kStart, 5000, 9, 0);
    QByteArray all = kelLog(readings);
    // Written in pieces as the logger would, one of them stopping half-way
    // through a record (its line end, then the rest, come with the next piece).
    const qsizetype cuts[] = {all.indexOf('\n', 100000) + 1, all.indexOf('\n', 200000) - 30, all.indexOf('\n', 200000),
                              all.size()};
    ASSERT_TRUE(writeFile(path("today.kel"), all.first(cuts[0])));
    LogIndex index;
    ASSERT_TRUE(index.open({path("today.kel")}));
    index.indexAll();
    EXPECT_FALSE(index.checkGrowth());
    qsizetype written = cuts[0];
    for (size_t i = 1; i < std::size(cuts); ++i) {
        ASSERT_TRUE(writeFile(path("today.kel"), all.sliced(written, cuts[i] - written), true));
        written = cuts[i];
        EXPECT_TRUE(index.checkGrowth());
        index.indexAll();
    }
    EXPECT_EQ(index.malformed(), 0);
    EXPECT_EQ(index.files()[0].records, qint64(readings.size()));
    EXPECT_EQ(index.files()[0].lines, qint64(readings.size()));
    expectPyramidMatches(index, 0, readings);

    // Replaced by a shorter file: read again from the start.
    ASSERT_TRUE(writeFile(path("today.kel"), kelLog({readings.begin(), readings.begin() + 10})));
    EXPECT_TRUE(index.checkGrowth());
    index.indexAll();
    expectPyramidMatches(index, 0, {readings.begin(), readings.begin() + 10});
}
