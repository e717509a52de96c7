/*
 * Runs kelcli export: opens the log, walks its records with eachRecord, and writes each record as
 * a CSV row or into a NetCDF file. eachRecord turns each record's local time into UTC and adds the
 * compensated oxygen when water was given. It counts the lines it cannot use and hands each record
 * to a writer lambda, which returns false to stop. runExport picks the writer by o.exportFormat,
 * then reports an interruption or skipped lines on standard error and returns the exit code the
 * writer chose.
 */
#include "tools/kelcli/ExportCommand.h"

#include "control/link/LogRecord.h"
#include "csv/ReadingCsv.h"
#include "tools/kelcli/CliHelp.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/LocalToUtc.h"
#include "tools/kelcli/NetcdfExport.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <tuple>

namespace kelcli {
namespace {

using kel::LogReader;
using kel::csv::CsvRecord;
using kel::csv::appendCsvRow;
using kel::csv::csvHeader;
using kel::LogRecord;

QString number(double value)
{
    // 32 bytes hold the shortest form of any double, with a decimal point whatever the locale.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(end - buffer));
}

// What the user asked, for the history attribute of a NetCDF file.
QByteArray commandLine(const Options& o)
{
    // Rebuilt from the options rather than the raw arguments. For example, salinity 35, sensor
    // salinity 0 and pressure 100 give "... export LOG --salinity 35 --sensor-salinity 0
    // --pressure 100 --format netcdf".
    QByteArray line = versionText().trimmed() + " export " + o.exportLog;
    if (o.water) {
        line += " --salinity " + number(o.water->salinity).toLatin1() + " --sensor-salinity "
            + number(o.water->sensorSalinity).toLatin1() + " --pressure " + number(o.water->pressureDbar).toLatin1();
    }
    return line + " --format netcdf";
}

// A long export looks this often whether it was interrupted: a few times a
// second at the speed records are read.
constexpr qint64 kRecordsBetweenLooks = 1 << 14;

// The records of a log and what happened to them.
struct Walk {
    qint64 skipped = 0;        // lines that are no record
    bool interrupted = false;  // the user ended the export: nothing is to be kept
};

// Reads the log and hands each record to `write`. False when `write` failed
// or the export was interrupted.
template <class Write>
bool eachRecord(QFile& input, const Options& o, const Interrupted& interrupted, Walk& walk, Write&& write)
{
    // One converter and one compensator serve the whole walk, so the converter's cached minute
    // offset carries from record to record.
    LocalToUtc zone;
    std::optional<kel::science::OxygenCompensator> compensate;
    if (o.water)
        compensate.emplace(*o.water);
    bool ok = true;
    qint64 rejected = 0, seen = 0;
    LogReader reader(input);
    reader.read([&](const LogRecord& r, QByteArrayView line) {
        // Once a write has failed, the remaining callbacks are passed over.
        if (!ok)
            return;
        // seen counts only while there is an interrupt check. With 16384 between looks,
        // interrupted() is asked at records 16384, 32768 and so on. Stopping the reader and
        // setting walk.interrupted makes both writers return kExitInterrupted.
        if (interrupted && ++seen % kRecordsBetweenLooks == 0 && interrupted()) {
            walk.interrupted = true;
            ok = false;
            reader.stop();
            return;
        }
        const std::optional<qint64> utc = zone.utcSeconds(r.seconds);
        if (!utc) {  // a clock time the zone skipped: no time to give it
            ++rejected;
            return;
        }
        // The record's UTC seconds become milliseconds for the row.
        CsvRecord record = kel::csv::csvRecord(*utc * 1000, line.sliced(20), r.reading);
        if (compensate)
            record.compensated = (*compensate)(r.reading.concentration, r.reading.temperature);
        ok = write(record);
    });
    // skipped adds the reader's malformed lines to the records dropped for a skipped clock time;
    // runExport reports the total.
    walk.skipped = reader.malformed() + rejected;
    return ok;
}

// Rows collect in one string and are written each time it reaches 1 MiB (kFlushAt), so a
// million-row log costs about one write per megabyte rather than one per row. The last partial
// batch goes out after the walk.
int exportCsv(QFile& input, const Options& o, const Interrupted& interrupted, Walk& walk)
{
    // Into a file: written beside it and put in place only when complete.
    QSaveFile file(QFile::decodeName(o.exportOut));
    // An empty -o means standard output; the QSaveFile is then constructed but never opened.
    const bool toFile = !o.exportOut.isEmpty();
    if (toFile && !file.open(QIODevice::WriteOnly)) {
        printErr(QStringLiteral("cannot create \"%1\": %2").arg(file.fileName(), file.errorString()));
        return kExitDevice;
    }
    auto put = [&](const char* data, size_t size) {
        if (toFile)
            return file.write(data, qint64(size)) == qint64(size);
        return std::fwrite(data, 1, size, stdout) == size;
    };
    constexpr size_t kFlushAt = 1 << 20;
    const bool compensated = o.water.has_value();
    std::string out = csvHeader(compensated).toStdString();
    out.reserve(kFlushAt + 4096);
    bool ok = eachRecord(input, o, interrupted, walk, [&](const CsvRecord& record) {
        appendCsvRow(out, record, compensated);
        if (out.size() < kFlushAt)
            return true;
        const bool written = put(out.data(), out.size());
        out.clear();
        return written;
    });
    // Returns before commit, so the QSaveFile discards its temporary file when it is destroyed.
    if (walk.interrupted)
        return kExitInterrupted;  // into a file: the file is left as it was
    ok = ok && put(out.data(), out.size());
    // The read error is checked before commit, so a log that broke off partway does not replace
    // the target with part of its rows.
    if (input.error() != QFileDevice::NoError) {
        printErr(QStringLiteral("cannot read \"%1\": %2").arg(QFile::decodeName(o.exportLog), input.errorString()));
        return kExitDevice;
    }
    // commit puts the complete file in place. For standard output, the flush is what reports a
    // write that failed inside stdio's buffer.
    ok = ok && (toFile ? file.commit() : std::fflush(stdout) == 0);
    if (!ok) {
        printErr(toFile ? QStringLiteral("cannot write \"%1\": %2").arg(file.fileName(), file.errorString())
                        : QStringLiteral("cannot write standard output"));
        return kExitDevice;
    }
    return kExitOk;
}

// Each record goes straight to file.add. The file is kept only through commit, after the walk and
// after the read check.
int exportNetcdf(QFile& input, const Options& o, const Interrupted& interrupted, Walk& walk)
{
    const QString path = QFile::decodeName(o.exportOut);
    NetcdfExport file(path, o.water, commandLine(o));
    if (!file.open()) {
        printErr(QStringLiteral("cannot create \"%1\": %2").arg(path, file.errorString()));
        return kExitDevice;
    }
    const bool ok = eachRecord(input, o, interrupted, walk, [&](const CsvRecord& record) { return file.add(record); });
    if (walk.interrupted)
        return kExitInterrupted;  // the file is not made
    if (input.error() != QFileDevice::NoError) {
        printErr(QStringLiteral("cannot read \"%1\": %2").arg(QFile::decodeName(o.exportLog), input.errorString()));
        return kExitDevice;
    }
    if (!ok || !file.commit()) {
        printErr(QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString()));
        return kExitDevice;
    }
    return kExitOk;
}

}  // namespace

int runExport(const Options& o, const Interrupted& interrupted)
{
    // fopen takes the path's bytes as given and leaves errno for the message. The QFile then takes
    // over the handle and closes it when it is done.
    std::FILE* in = std::fopen(o.exportLog.constData(), "rb");
    if (!in) {
        printErr(QStringLiteral("cannot open \"%1\": %2").arg(QFile::decodeName(o.exportLog), systemError(errno)));
        return kExitDevice;
    }
    QFile input;
    input.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Said once, before any row, so the values the corrected columns assume are on record.
    if (o.water) {
        printErr(QStringLiteral("oxygen compensated for salinity %1 (the sensor's set salinity %2) and pressure %3 dbar; "
                                "per kilogram with the density of sea water from EOS-80")
                     .arg(number(o.water->salinity), number(o.water->sensorSalinity), number(o.water->pressureDbar)));
    }
    Walk walk;
    // Any format other than Netcdf, csv included, goes to exportCsv.
    const int code = o.exportFormat == ExportFormat::Netcdf ? exportNetcdf(input, o, interrupted, walk)
                                                            : exportCsv(input, o, interrupted, walk);
    // Only this function tells of the interruption; the writers just return the code.
    if (code == kExitInterrupted) {
        printErr(o.exportOut.isEmpty() ? QStringLiteral("export interrupted; standard output has only part of the rows")
                                       : QStringLiteral("export interrupted; \"%1\" is not written")
                                             .arg(QFile::decodeName(o.exportOut)));
    }
    // Told only for a complete export. For example, 3 malformed lines and 1 skipped clock time
    // give "4 line(s) ...".
    if (code == kExitOk && walk.skipped > 0)
        printErr(QStringLiteral("%1 line(s) of the log are no measurement records and were left out").arg(walk.skipped));
    return code;
}

}  // namespace kelcli
