// The measurement log file. Each record is built in memory and handed to the
// file in one write on a handle opened for appending, then the handle is
// closed again, so a reader never sees a record from two different writes and
// the file may be moved or read between records.
//
// A record that cannot be written is lost (logging stays on and the next
// reading tries again), but never silently: it is counted, and the first
// failure of a streak is reported so the host can tell the user once. A write
// that stopped half-way is cut back off a regular file, so the next record
// does not follow half a line. The reason given is the system's own (a full
// disk says "No space left on device").
#include "control/link/MeasurementLog.h"

#include <QDir>
#include <QFile>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kel {

QByteArray formatLogRecord(const QDateTime& when, QByteArrayView line)
{
    // Qt 6 formats with the C locale, so the digits and separators are fixed.
    QByteArray record = when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd\tHH:mm:ss")).toLatin1();
    record.reserve(record.size() + 3 + line.size());
    record.append('\t');
    for (char c : line) {
        if (c != ' ' && c != '#')
            record.append(c);
    }
    // One line end, CR LF, whatever the line brought.
    while (record.endsWith('\r') || record.endsWith('\n'))
        record.chop(1);
    record.append("\r\n", 2);
    return record;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace kel

namespace {

#ifdef Q_OS_UNIX
using kel::systemError;

// Appends `record` as one write; an empty result means success.
QString appendRecord(const QByteArray& path, const QByteArray& record, bool refuseLinks)
{
    int fd = -1;
    const int noFollow = refuseLinks ? O_NOFOLLOW : 0;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | noFollow, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return refuseLinks && errno == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed")
                                             : systemError(errno);

    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (refuseLinks && (!regular || st.st_nlink > 1)) {
        ::close(fd);
        return regular ? QStringLiteral("it has other names (hard links), which are not written through")
                       : QStringLiteral("it is not a regular file");
    }
    const off_t sizeBefore = regular ? st.st_size : 0;

    QString reason;
    qsizetype done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.constData() + done, size_t(record.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = systemError(n < 0 ? errno : ENOSPC);
            break;
        }
        done += n;
    }
    if (!reason.isEmpty() && done > 0 && regular) {
        // Do not leave half a record behind for the next one to follow.
        [[maybe_unused]] const int cut = ::ftruncate(fd, sizeBefore);
    }
    if (::close(fd) != 0 && reason.isEmpty() && errno != EINTR)
        reason = systemError(errno);
    return reason;
}
#else
QString appendRecord(const QByteArray& path, const QByteArray& record, bool)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    const qint64 sizeBefore = file.size();
    const qint64 written = file.write(record);
    QString reason;
    if (written != record.size()) {
        reason = file.errorString();
        if (written > 0)
            file.resize(sizeBefore);
    }
    file.close();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    return reason;
}
#endif

}  // namespace

MeasurementLog::Result MeasurementLog::append(const QString& path, QByteArrayView line,
                                              const QDateTime& when)
{
    return appendNative(QFile::encodeName(path), line, when);
}

MeasurementLog::Result MeasurementLog::appendNative(const QByteArray& path, QByteArrayView line,
                                                    const QDateTime& when)
{
    Result result;
    const QString reason = path.isEmpty() ? QStringLiteral("no log file has been chosen")
                                          : appendRecord(path, kel::formatLogRecord(when, line), refuseLinks_);
    if (reason.isEmpty()) {
        result.written = true;
        result.recovered = failing_;
        failing_ = false;
        return result;
    }
    ++lost_;
    result.streakStarted = !failing_;
    failing_ = true;
    result.error = path.isEmpty()
        ? QStringLiteral("Cannot write the log file: %1").arg(reason)
        : QStringLiteral("Cannot write the log file \"%1\": %2")
              .arg(QDir::toNativeSeparators(QFile::decodeName(path)), reason);
    return result;
}
