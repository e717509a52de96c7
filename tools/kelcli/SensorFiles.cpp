/*
 * Routes each reading into a .kel log and a CSV file: either the fixed files the user named, or
 * per-day files in folders whose names come from the sensor's identity. open checks the targets
 * before any reading arrives. add writes at once when no folder is used or the stem is known;
 * otherwise it queues the reading until setIdentity supplies a stem or flush falls back to the
 * unidentified stem. write hands the log record to MeasurementLog and the row to writeCsv, which
 * keeps one CSV descriptor and reopens it whenever the computed path changes, such as at a new
 * local day.
 */
#include "tools/kelcli/SensorFiles.h"

#include "control/link/MeasurementIdentity.h"
#include "csv/ReadingCsv.h"
#include "publish/SensorName.h"

#include "tools/kelcli/Console.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelcli {
namespace {

// Local time, not UTC: the date a reading gets is the one on the user's clock, so a day file turns
// over at local midnight.
QDate localDay(qint64 atMs) { return QDateTime::fromMSecsSinceEpoch(atMs).date(); }

// A folder's path with the file name after it.
QByteArray inFolder(const QByteArray& folder, const QByteArray& name)
{
    // Joins with exactly one slash, so "logs/" and "logs" both give "logs/name".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// 0, or why the folder cannot take new files.
int folderError(const QByteArray& folder)
{
    // stat follows links, so a link to a directory counts as the folder. The result is the errno
    // of stat, ENOTDIR, or the errno of access.
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // Creating files in a directory needs both write and search permission on it.
    return ::access(folder.constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

SensorFiles::SensorFiles(Targets targets)
    : targets_(std::move(targets))
{
    // A folder's day files have names anyone can foresee: a link planted at
    // one must not lead the readings into another file.
    log_.setRefuseLinks(!targets_.logDir.isEmpty());
}

SensorFiles::~SensorFiles()
{
    if (csvFd_ >= 0)
        ::close(csvFd_);
}

// Year, month and day are zero-padded to four, two and two digits, so single-digit months and days
// still sort correctly as text.
QByteArray SensorFiles::dailyName(const QByteArray& stem, QDate day, const char* extension)
{
    // Digits by hand: the name never depends on the user's locale.
    return stem + '-' + QByteArray::number(day.year()).rightJustified(4, '0')
        + QByteArray::number(day.month()).rightJustified(2, '0') + QByteArray::number(day.day()).rightJustified(2, '0')
        + '.' + extension;
}

QString SensorFiles::logPlace() const
{
    // When both are set, the folder wins, as it does when write picks the log path.
    return QFile::decodeName(targets_.logDir.isEmpty() ? targets_.logFile : targets_.logDir);
}

bool SensorFiles::open(QString* error)
{
    // The named log file is opened here only to prove it can be created and appended to, then
    // closed. Later appends go through log_ by path.
    if (!targets_.logFile.isEmpty()) {
        // Mode 0666 is still reduced by the process umask.
        const int fd = ::open(targets_.logFile.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = QStringLiteral("cannot open the log file \"%1\": %2")
                         .arg(QFile::decodeName(targets_.logFile), systemError(errno));
            return false;
        }
        ::close(fd);
    }
    // A named CSV file is opened now and stays open, so an empty one gets its header before the
    // first reading.
    if (!targets_.csvFile.isEmpty() && !openCsv(targets_.csvFile, error))
        return false;
    // Folders are only checked, not written: their day files cannot be named until the sensor's
    // identity is known.
    for (const auto& [folder, what] : {std::pair{&targets_.logDir, "log"}, std::pair{&targets_.csvDir, "CSV"}}) {
        if (folder->isEmpty())
            continue;
        if (const int e = folderError(*folder)) {
            *error = QStringLiteral("cannot write %1 files into the folder \"%2\": %3")
                         .arg(QLatin1String(what), QFile::decodeName(*folder), systemError(e));
            return false;
        }
    }
    return true;
}

bool SensorFiles::openCsv(const QByteArray& path, QString* error)
{
    // At most one CSV descriptor is held. csvPath_ is updated even if the open below fails; csvFd_
    // then stays -1, and writeCsv retries on the next row.
    if (csvFd_ >= 0)
        ::close(csvFd_);
    csvPath_ = path;
    const bool dayFile = !targets_.csvDir.isEmpty();
    // O_NOFOLLOW is used only for day files, whose names are predictable; a file the user named
    // may be a link. A link refused this way gives ELOOP, which is reported in words.
    csvFd_ = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (dayFile ? O_NOFOLLOW : 0), 0666);
    if (csvFd_ < 0) {
        const int e = errno;
        *error = QStringLiteral("cannot open the CSV file \"%1\": %2")
                     .arg(QFile::decodeName(path), dayFile && e == ELOOP
                                                       ? QStringLiteral("it is a symbolic link, which is not followed")
                                                       : systemError(e));
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(csvFd_, &st) == 0;
    // A day file is refused, and its descriptor closed, when fstat fails, when it is not a regular
    // file, or when it has more than one hard link.
    if (dayFile && (!known || !S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        *error = QStringLiteral("cannot open the CSV file \"%1\": %2")
                     .arg(QFile::decodeName(path), known && S_ISREG(st.st_mode)
                                                       ? QStringLiteral("it has other names (hard links), which are not written through")
                                                       : QStringLiteral("it is not a regular file"));
        ::close(csvFd_);
        csvFd_ = -1;
        return false;
    }
    // A file that already has rows keeps its one header.
    if (known && st.st_size == 0) {
        // The minus one leaves out the string's terminating NUL. If fstat failed on a named file,
        // known is false and no header is written.
        const qsizetype n = qsizetype(sizeof kel::csv::kCsvHeader) - 1;
        if (::write(csvFd_, kel::csv::kCsvHeader, size_t(n)) != n) {
            *error = QStringLiteral("cannot write the CSV file \"%1\": %2").arg(QFile::decodeName(path), systemError(errno));
            ::close(csvFd_);
            csvFd_ = -1;
            return false;
        }
    }
    return true;
}

void SensorFiles::setIdentity(const QByteArray& model, const QByteArray& serial)
{
    // An identity that identityWord rejects is ignored, so any waiting readings stay queued.
    if (!kel::identityWord(model) || !kel::identityWord(serial))
        return;
    const QByteArray stem = kel::publish::sensorName(model, serial);
    // Repeating the same identity does nothing. A different one, including one arriving after
    // flush set the unidentified stem, switches later readings to new files.
    if (stem == stem_)
        return;
    stem_ = stem;
    // The queue is taken out before the writes, so it is empty afterwards. Each reading keeps its
    // own time and so lands in its own day's file.
    const QList<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& w : waiting)
        write(w);
}

void SensorFiles::add(qint64 atMs, const QByteArray& line, const Reading& reading)
{
    // named means no folder target: the file names do not need the identity, so nothing ever
    // waits.
    const bool named = targets_.logDir.isEmpty() && targets_.csvDir.isEmpty();
    if (named || !stem_.isEmpty()) {
        write({atMs, line, reading});
        return;
    }
    waiting_.append({atMs, line, reading});
    // Once 100 readings are queued, flush writes them under the unidentified stem.
    if (waiting_.size() >= kMaxWaiting)
        flush();
}

void SensorFiles::flush()
{
    if (waiting_.isEmpty())
        return;
    // From here on, stem_ holds the unidentified name until setIdentity sets a real one.
    stem_ = targets_.unidentified;
    if (warn)
        warn(QStringLiteral("warning: the sensor has not said its model and serial number in %1 reading(s); "
                            "they go to %2-YYYYMMDD files until it does")
                 .arg(waiting_.size())
                 .arg(QString::fromLatin1(stem_)));
    const QList<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& w : waiting)
        write(w);
}

void SensorFiles::write(const Waiting& w)
{
    // The log path is either the named file or the folder's day file for the reading's local date.
    if (!targets_.logFile.isEmpty() || !targets_.logDir.isEmpty()) {
        const QByteArray path = targets_.logDir.isEmpty()
            ? targets_.logFile
            : inFolder(targets_.logDir, dailyName(stem_, localDay(w.atMs), "kel"));
        const MeasurementLog::Result r = log_.appendNative(path, w.line, QDateTime::fromMSecsSinceEpoch(w.atMs));
        // Only the first failure of a streak, as reported by MeasurementLog, reaches the user;
        // lostLogRecords gives the log's own count.
        if (!r.written && r.streakStarted && warn)
            warn(QStringLiteral("warning: %1; the reading is not logged, monitoring goes on").arg(r.error));
    }
    if (!targets_.csvFile.isEmpty() || !targets_.csvDir.isEmpty())
        writeCsv(w.atMs, kel::csv::csvRow(w.atMs, w.line, w.reading));
}

void SensorFiles::writeCsv(qint64 atMs, const QByteArray& row)
{
    const QByteArray path = targets_.csvDir.isEmpty()
        ? targets_.csvFile
        : inFolder(targets_.csvDir, dailyName(stem_, localDay(atMs), "csv"));
    QString error;
    // Reopens when a new day or stem changed the path, or when an earlier open failed. A named
    // file that open already opened is reused.
    if (path != csvPath_ || csvFd_ < 0) {
        if (!openCsv(path, &error)) {
            // A row that could not even get an open file is counted as lost, and only the first
            // failure of a streak is warned about.
            ++csvLost_;
            if (!csvFailing_ && warn)
                warn(QStringLiteral("warning: %1; the reading is not in it, monitoring goes on").arg(error));
            csvFailing_ = true;
            return;
        }
    }
    // The end offset before writing is kept so that a partial row can be cut off again.
    const off_t before = ::lseek(csvFd_, 0, SEEK_END);
    qsizetype done = 0;
    int failure = 0;
    while (done < row.size()) {
        const ssize_t n = ::write(csvFd_, row.constData() + done, size_t(row.size() - done));
        // An interrupted write is retried. A write of zero bytes counts as ENOSPC, so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    // A success ends the failure streak, so the next failure is warned about again.
    if (failure == 0) {
        csvFailing_ = false;
        return;
    }
    // A row is in the file whole or not at all.
    if (before >= 0 && done > 0 && ::ftruncate(csvFd_, before) != 0)
        failure = errno;
    // The row is lost either way. If the ftruncate also failed, failure now holds its errno for
    // the warning.
    ++csvLost_;
    if (!csvFailing_ && warn)
        warn(QStringLiteral("warning: cannot write the CSV file \"%1\": %2; the reading is not in it, "
                            "monitoring goes on")
                 .arg(QFile::decodeName(path), systemError(failure)));
    csvFailing_ = true;
}

}  // namespace kelcli
