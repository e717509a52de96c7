// kelcli export: the oxygen compensated for the water in CSV, and the log as a
// NetCDF file that Debian's python3-netcdf4 reads back with the same values,
// the CF and ACDD attributes and units UDUNITS knows.
#include "tests/tools/kelcli/KelcliRun.h"
#include "tests/tools/kelcli/CommandWords.h"
#include "tools/kelcli/CliOptions.h"
#include "csv/ReadingCsv.h"
#include "tools/kelcli/LocalToUtc.h"
#include "tools/kelcli/JsonEvents.h"

#include "control/link/LineProtocol.h"
#include "control/link/MeasurementIdentity.h"
#include "science/OxygenCompensation.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>

#include <signal.h>

using namespace kel::test;
using kel::csv::appendIsoUtc;
using kelcli::ExportFormat;
using kelcli::isoUtc;
using kelcli::LocalToUtc;
using kelcli::parseArguments;
using kelcli::ParseResult;

namespace {

// True only if the file opened and every byte went out; a short write counts as failure, so an
// ASSERT on it stops a test that would otherwise run on a log other than the one meant. Opening
// WriteOnly truncates, so writing a path again replaces what was there.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one read the
// same; either way the comparisons with "an earlier export" fail.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One log record as the monitor writes it, ended by CR LF, with model 4821 and saturation fixed at
// 95.10 so that only the stamp, serial, oxygen and temperature vary. For example,
// record("2026-12-13\t08:00:00", "1234", "250", "12") gives the date, a tab, the time, then
// "\tMEASUREMENT\t4821\t1234\tOxygen:\t250\tSaturation:\t95.10\tTemperature:\t12\r\n".
QByteArray record(const char* stamp, const char* serial, const char* oxygen, const char* temperature)
{
    return QByteArray(stamp) + "\tMEASUREMENT\t4821\t" + serial + "\tOxygen:\t" + oxygen + "\tSaturation:\t95.10\tTemperature:\t"
        + temperature + "\r\n";
}

// A night at sea: readings on both sides of the dates many zones change
// their clocks, one the sensor sent as nan, one with a broken thermistor.
const QByteArray kNight = record("2026-04-05\t01:59:58", "1234", "250.52", "12.30") + record("2026-04-05\t03:00:01", "1234", "0.1", "-1.5") + record("2026-09-27\t03:59:59", "1234", "nan", "20")
    + record("2026-10-25\t02:30:00", "1234", "180", "nan") + record("2026-12-13\t08:00:00", "1234", "310.25", "4");

// The water options build an optional water setting with the sensor's salinity at 0 unless given.
// The format stays Csv unless --format says otherwise.
TEST(KelcliExport, OptionsOfTheWaterAndTheFormat)
{
    // The "--pressure=200" form, with an equals sign, is accepted as well as a separate word.
    ParseResult r = parseArguments(words({"export", "in.kel", "--salinity", "35", "--pressure=200"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_TRUE(r.options.water.has_value());
    EXPECT_EQ(r.options.water->salinity, 35);
    EXPECT_EQ(r.options.water->sensorSalinity, 0);
    EXPECT_EQ(r.options.water->pressureDbar, 200);
    EXPECT_EQ(r.options.exportFormat, ExportFormat::Csv);

    // Pressure alone: the water is what the sensor was set for.
    r = parseArguments(words({"export", "in.kel", "--sensor-salinity", "34.5", "--pressure", "1e3"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.water->salinity, 34.5);
    // "1e3" is read as 1000, so an exponent is a valid number here.
    EXPECT_EQ(r.options.water->pressureDbar, 1000);

    r = parseArguments(words({"export", "in.kel", "--format", "netcdf", "-o", "out.nc"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.exportFormat, ExportFormat::Netcdf);
    EXPECT_FALSE(r.options.water.has_value()) << "nothing compensated unless asked";
    EXPECT_TRUE(parseArguments(words({"export", "in.kel", "--format", "csv"})).ok());

    // Each list must fail to parse: values past the allowed range, negative, a comma, nan, inf,
    // empty, a trailing unit, an unknown format, NetCDF with no output name, and the water or
    // format options given to a command other than export.
    const std::initializer_list<const char*> refused[] = {
        {"export", "in.kel", "--salinity", "42.5"},   // beyond the fit
        {"export", "in.kel", "--salinity", "-1"},
        {"export", "in.kel", "--salinity", "3,5"},    // a decimal comma is no number here
        {"export", "in.kel", "--salinity", "nan"},
        {"export", "in.kel", "--salinity", ""},
        {"export", "in.kel", "--pressure", "10001"},
        {"export", "in.kel", "--pressure", "200dbar"},
        {"export", "in.kel", "--sensor-salinity", "inf"},
        {"export", "in.kel", "--format", "netcdf"},  // a NetCDF file needs a name
        {"export", "in.kel", "--format", "json"},
        {"--simulate", "monitor", "--salinity", "35"},
        {"--simulate", "--format", "netcdf", "monitor"},
    };
    // The failure message joins the case's words with spaces, so the refused list that slipped
    // through is named.
    for (const auto& c : refused)
        EXPECT_FALSE(parseArguments(words(c)).ok()) << QByteArray(words(c).join(' ')).toStdString();
}

TEST(KelcliExport, RowsKeepTheirFormAtTheEdges)
{
    const struct {
        const char* line;
        const char* model;
        const char* serial;
    } identities[] = {
        {"MEASUREMENT\t4821\t1234\tOxygen:\t1", "4821", "1234"},
        {"  MEASUREMENT  4821 \v 1234\r\n", "4821", "1234"},
        {"MEASUREMENT\tOxygen:\t250\tSaturation:", "", ""},  // no identity on the line
        {"MEASUREMENT\t4821", "", ""},
        {"", "", ""},
    };
    // value_or turns "no identity found" into two empty views, so the cases expecting empty
    // strings check that nothing was taken. The second case checks that runs of spaces, a vertical
    // tab and CR LF between fields still give model and serial.
    for (const auto& c : identities) {
        const auto id = kel::measurementIdentityIn(c.line).value_or(kel::ModelSerialView{});
        EXPECT_EQ(id.model, QByteArrayView(c.model)) << c.line;
        EXPECT_EQ(id.serial, QByteArrayView(c.serial)) << c.line;
    }

    // The CSV's stamps are monitor's JSON stamps, to the byte.
    for (const qint64 ms : {qint64(0), qint64(1797131045123), qint64(-1), qint64(253402300799000),
                            qint64(253402300800000), qint64(-62135596800001)}) {
        // appendIsoUtc, used for the CSV, and isoUtc, used for monitor's JSON, must produce the
        // same bytes for every stamp listed: zero, one millisecond before it, and very large and
        // very early values.
        std::string text;
        appendIsoUtc(text, ms);
        EXPECT_EQ(QByteArray::fromStdString(text), isoUtc(ms)) << ms;
    }
}

// LocalToUtc is compared with QDateTime across whole days, so every hour of each clock change is
// covered.
TEST(KelcliExport, LocalTimesBecomeUtcAsQDateTimeMakesThem)
{
    // Around the nights the clocks change here (the suite runs again in
    // Pacific/Chatham, which changes at 2:45 and 3:45) and in Europe.
    LocalToUtc zone;
    for (const QDate day : {QDate(2026, 4, 5), QDate(2026, 9, 27), QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
        // A step of 7 s gives about 12,343 samples a day, and because 7 does not divide 60, the
        // seconds within each minute vary from sample to sample.
        for (int second = 0; second < 86400; second += 7) {
            const QDateTime local(day, QTime(0, 0).addSecs(second), Qt::LocalTime);
            // utcSeconds takes local wall time as seconds counted from Julian day zero: the day's
            // number times 86400 plus the second of the day.
            const std::optional<qint64> utc = zone.utcSeconds(day.toJulianDay() * 86400 + second);
            // A value must come back exactly when QDateTime holds that local time valid; when both
            // have one, the epoch seconds must match.
            ASSERT_EQ(utc.has_value(), local.isValid()) << local.toString().toStdString();
            if (utc) {
                ASSERT_EQ(*utc, local.toSecsSinceEpoch()) << local.toString().toStdString();
            }
        }
    }
}

// The reference value for the water {35, 0, 200}, the water the export below asks for with
// --salinity 35 --pressure 200. It is narrowed to float, the type each CSV field is parsed into,
// so the equality check compares like with like.
float compensatedPerKg(float oxygen, float temperature)
{
    return float(kel::science::compensate(oxygen, temperature, {35, 0, 200}).perKilogram);
}

TEST(KelcliExport, CompensatedColumnsFollowTheSensorsOwn)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("night.kel");
    ASSERT_TRUE(writeFile(log, kNight));

    // The same log is exported without water options, giving the rows the compensated export must
    // keep.
    const Outcome plain = kel::test::kelcli({"export", log});
    ASSERT_EQ(plain.exitCode, 0) << plain.describe().toStdString();
    EXPECT_TRUE(plain.out.startsWith("time,model,serial,oxygen_uM,saturation_percent,temperature_C\n"));
    EXPECT_TRUE(plain.err.isEmpty()) << "nothing said when nothing is compensated: " << plain.err.toStdString();

    const Outcome night = kel::test::kelcli({"export", log, "--salinity", "35", "--pressure", "200"});
    ASSERT_EQ(night.exitCode, 0) << night.describe().toStdString();
    EXPECT_TRUE(night.err.contains("salinity 35") && night.err.contains("salinity 0") && night.err.contains("200 dbar"))
        << "the values used are told: " << night.err.toStdString();
    // Trimming first drops the final newline, so split gives no empty last row.
    const QList<QByteArray> rows = night.out.trimmed().split('\n');
    const QList<QByteArray> plainRows = plain.out.trimmed().split('\n');
    // Compensation adds columns only: the row with nan oxygen and the one with nan temperature
    // stay as rows.
    ASSERT_EQ(rows.size(), plainRows.size());
    EXPECT_EQ(rows[0], "time,model,serial,oxygen_uM,saturation_percent,temperature_C,"
                       "oxygen_corrected_uM,oxygen_corrected_umol_kg,oxygen_corrected_mg_L");
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> fields = rows[i].split(',');
        // Each row has six sensor fields plus three corrected ones.
        ASSERT_EQ(fields.size(), 9) << rows[i].toStdString();
        EXPECT_EQ(fields.mid(0, 6).join(','), plainRows[i]) << "the sensor's own columns stay as they are";
        // Starting at NAN means a field from_chars cannot read, such as an empty one, stays NaN,
        // and so does its reference.
        float oxygen = NAN, temperature = NAN, perKg = NAN;
        std::from_chars(fields[3].cbegin(), fields[3].cend(), oxygen);
        std::from_chars(fields[5].cbegin(), fields[5].cend(), temperature);
        std::from_chars(fields[7].cbegin(), fields[7].cend(), perKg);
        // Where the reference is NaN, all three corrected fields must be empty rather than carry a
        // number or "nan".
        if (std::isnan(compensatedPerKg(oxygen, temperature))) {
            EXPECT_TRUE(fields[6].isEmpty() && fields[7].isEmpty() && fields[8].isEmpty()) << rows[i].toStdString();
            continue;
        }
        // Exact float equality: the CSV must print enough digits for its value to read back as the
        // same float.
        EXPECT_EQ(perKg, compensatedPerKg(oxygen, temperature)) << rows[i].toStdString();
        // Salt lowers the solubility by a fifth, 200 dbar lifts the foil's reading by 0.9 %.
        EXPECT_LT(perKg, oxygen * 0.83) << rows[i].toStdString();
    }
    // 310.25 µM at 4 °C, S 35, 200 dbar: 240.1945 µmol/kg through gsw's
    // solubility and TEOS-10 density (reference_points.py's route).
    float perKg = 0;
    // value(7) gives an empty array on a short row, which leaves perKg at 0 so the ratio check
    // fails instead of indexing past the end.
    const QByteArray last = rows.last().split(',').value(7);
    std::from_chars(last.cbegin(), last.cend(), perKg);
    // A relative tolerance of 1e-4 allows about ±0.024 µmol/kg around 240.1945.
    EXPECT_NEAR(perKg / 240.1945, 1.0, 1e-4) << rows.last().toStdString();
}

// What python3-netcdf4 and udunits2 say of a NetCDF export against the CSV
// of the same log and options.
Outcome checkNetcdf(const QString& nc, const QString& csv)
{
    // Runs the check script with the NetCDF file, the CSV and the version it expects. If python3
    // has not started within 5 s, a default Outcome comes back; otherwise the script gets 60 s.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KELCLI_TEST_DIR "/check_netcdf.py"), nc, csv, QStringLiteral(KEL_TEST_VERSION)});
    if (!p.waitForStarted(5000))
        return {};
    return finish(p, 60000);
}

TEST(KelcliExport, NetcdfReadsBackWithTheCsvsValues)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("night.kel");
    ASSERT_TRUE(writeFile(log, kNight));
    // The first pass runs with no water options and the second with salinity and pressure, so the
    // file is checked both without and with the corrected variables.
    for (const QStringList& water : {QStringList{}, QStringList{"--salinity", "35", "--pressure", "200"}}) {
        const QString nc = dir.filePath("night.nc"), csv = dir.filePath("night.csv");
        const Outcome made = kel::test::kelcli(QStringList{"export", log, "--format", "netcdf", "-o", nc} + water);
        ASSERT_EQ(made.exitCode, 0) << made.describe().toStdString();
        // The CSV of the same log and options is what the script compares the NetCDF values
        // against.
        const Outcome asCsv = kel::test::kelcli(QStringList{"export", log, "-o", csv} + water);
        ASSERT_EQ(asCsv.exitCode, 0) << asCsv.describe().toStdString();
        const Outcome checked = checkNetcdf(nc, csv);
        EXPECT_EQ(checked.exitCode, 0) << checked.describe().toStdString();
        // The script's output must be 5; kNight holds five records.
        EXPECT_EQ(checked.out.trimmed(), "5");
    }

    // An empty log is an empty time series, still a file the tools open.
    ASSERT_TRUE(writeFile(log, "no records here\n"));
    const Outcome empty = kel::test::kelcli({"export", log, "--format", "netcdf", "-o", dir.filePath("empty.nc")});
    ASSERT_EQ(empty.exitCode, 0) << empty.describe().toStdString();
    // The empty log's CSV is made too, so the script has a counterpart to compare the empty NetCDF
    // with.
    ASSERT_EQ(kel::test::kelcli({"export", log, "-o", dir.filePath("empty.csv")}).exitCode, 0);
    const Outcome checked = checkNetcdf(dir.filePath("empty.nc"), dir.filePath("empty.csv"));
    EXPECT_EQ(checked.exitCode, 0) << checked.describe().toStdString();
}

TEST(KelcliExport, AFailedNetcdfExportLeavesNoFile)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("two.kel");
    // One time series is one sensor: a log of two is refused, not mislabelled.
    ASSERT_TRUE(writeFile(log, record("2026-12-13\t08:00:00", "1234", "250", "12") + record("2026-12-13\t08:00:02", "77", "250", "12")));
    const QString nc = dir.filePath("two.nc");
    // An existing file at the output path shows whether a refused export overwrites or removes it.
    ASSERT_TRUE(writeFile(nc, "an earlier export"));
    const Outcome two = kel::test::kelcli({"export", log, "--format", "netcdf", "-o", nc});
    EXPECT_EQ(two.exitCode, 1) << two.describe().toStdString();
    EXPECT_TRUE(two.err.contains("more than one sensor")) << two.err.toStdString();
    EXPECT_EQ(readFile(nc), "an earlier export") << "the file that was there stays";

    // The folder "missing" does not exist, so the output cannot be created there at all.
    const Outcome nowhere = kel::test::kelcli({"export", log, "--format", "netcdf", "-o", dir.filePath("missing/x.nc")});
    EXPECT_EQ(nowhere.exitCode, 1) << nowhere.describe().toStdString();
    // Only two.kel and two.nc may remain. QDir::Hidden also counts dot-files, so a hidden
    // temporary left behind would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing half-written left behind: "
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST(KelcliExport, AnInterruptedExportLeavesTheOutputAsItWas)
{
    // A long log (a month at a reading a second, about), so the export is
    // still under way when the interrupt comes.
    QTemporaryDir dir;
    const QString log = dir.filePath("month.kel");
    // 400,000 copies of one record, all with the same stamp and sensor, make the log long enough
    // to still be reading when the signal arrives.
    ASSERT_TRUE(writeFile(log, record("2026-12-13\t08:00:00", "1234", "250.52", "12.30").repeated(400000)));
    for (const char* format : {"csv", "netcdf"}) {
        const QString out = dir.filePath(QStringLiteral("month.") + QLatin1String(format));
        // Earlier content at the output path must survive the interrupted run.
        ASSERT_TRUE(writeFile(out, "an earlier export"));
        QProcess p;
        p.start(kelcliPath(), {"export", log, "--format", format, "-o", out});
        ASSERT_TRUE(p.waitForStarted(5000));
        // Interrupted once it reads the log.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
        // True once one of kelcli's descriptors points at the log's canonical path, that is, once
        // kelcli has opened it.
        auto readingLog = [&] {
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                if (fd.symLinkTarget() == QFileInfo(log).canonicalFilePath())
                    return true;
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        // Polls every millisecond for up to 10 s. If the log is never seen open, the interrupt
        // still goes out after that.
        while (!readingLog() && waited.elapsed() < 10000)
            QThread::msleep(1);
        ::kill(pid_t(p.processId()), SIGINT);
        const Outcome r = finish(p, 15000);
        EXPECT_FALSE(r.crashed) << r.describe().toStdString();
        // An interrupted export must exit 130, not 0 or 1.
        EXPECT_EQ(r.exitCode, 130) << format << ": " << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains("export interrupted")) << r.describe().toStdString();
        EXPECT_EQ(readFile(out), "an earlier export") << format;
        // Only the log and the earlier output may remain.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "nothing half-written left behind: "
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        // Removing this format's output lets the next pass start again with only the log in the
        // folder, so its count of two holds.
        QFile::remove(out);
    }
}

}  // namespace
