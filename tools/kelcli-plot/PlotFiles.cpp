/*
 * Opens a measurement log so it can be read more than once, and writes the picture file whole or
 * not at all. openLog opens a path, or standard input for "-". A sequential device such as a pipe
 * is copied into a temporary file rewound to its start, so on success the caller gets a device it
 * can seek. writeAtomically writes into a hidden temporary file beside the target and renames it
 * over the target only after every step has succeeded. On Unix both work on the name's raw bytes
 * through system calls; elsewhere QFile and QSaveFile do the same jobs, and each reports failure
 * as text.
 */
#include "tools/kelcli-plot/PlotFiles.h"

#include "control/link/MeasurementLog.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelcli {

#ifdef Q_OS_UNIX
using kel::systemError;
#endif

// Opens the log for reading twice: a pipe is first copied to a temporary file.
std::unique_ptr<QIODevice> openLog(const QByteArray& name, QString& error)
{
    auto file = std::make_unique<QFile>();
#ifdef Q_OS_UNIX
    // Descriptor 0 is standard input and stands for "-". It is opened with DontCloseHandle so
    // stdin stays open, while a descriptor opened here is closed together with the QFile.
    int fd = 0;
    if (name != "-") {
        // Retried when a signal interrupts the open (EINTR).
        do {
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = systemError(errno);
            return nullptr;
        }
    }
    if (!file->open(fd, QIODevice::ReadOnly, fd == 0 ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        // Only a descriptor opened here is closed on failure; stdin is left alone.
        if (fd != 0)
            ::close(fd);
        return nullptr;
    }
#else
    bool opened = false;
    if (name == "-") {
        opened = file->open(stdin, QIODevice::ReadOnly);
    } else {
        file->setFileName(QFile::decodeName(name));
        opened = file->open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = file->errorString();
        return nullptr;
    }
#endif
    // A regular file can be read again by seeking back, so it is returned as it is.
    if (!file->isSequential())
        return file;

    // QTemporaryFile removes itself when destroyed, so the copy lasts exactly as long as the
    // returned device.
    auto copy = std::make_unique<QTemporaryFile>();
    if (!copy->open()) {
        error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
        return nullptr;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file->read(buffer, sizeof buffer);
        // A negative read at the end of the input counts as the end, not as an error.
        if (n == 0 || (n < 0 && file->atEnd()))
            break;
        if (n < 0) {
            error = file->errorString();
            return nullptr;
        }
        if (copy->write(buffer, n) != n) {
            error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
            return nullptr;
        }
    }
    // The rewind lets the reader start at the copy's first byte.
    if (!copy->flush() || !copy->seek(0)) {
        error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
        return nullptr;
    }
    return copy;
}

// Writes `data` to `target` whole or not at all: a temporary file beside it,
// every write, the flush to disk and the close checked, then renamed over the
// target. Returns the system's reason on failure (the temporary is removed).
QString writeAtomically(const QByteArray& target, const QByteArray& data)
{
#ifdef Q_OS_UNIX
    // "out/plot.png" gives slash 3 and "out/.plot.png.XXXXXX"; "plot.png" gives slash -1 and
    // ".plot.png.XXXXXX". The temporary stays in the target's directory, so the rename is a move
    // within one file system.
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    // mkstemp fills in the XXXXXX inside temp, so the later rename and unlink use the real name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return systemError(errno);
    // mkstemp makes the file private; the picture gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    // Holds the first failure only; later steps are skipped or do not overwrite it.
    int error = 0;
    for (qsizetype done = 0; done < data.size() && error == 0;) {
        // A partial write continues from done. A write of zero bytes is treated as a full disk,
        // and EINTR simply loops again.
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    // EINVAL from fsync, for a descriptor that cannot be synced, is not a failure.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    // close always runs, but its error counts only when nothing failed before it.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // The target is replaced in one step, so it is either the old file or the complete new one.
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return systemError(error);
    }
    return {};
#else
    // commit() renames only when every write succeeded, and otherwise discards the temporary.
    QSaveFile file(QFile::decodeName(target));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return file.errorString();
    return {};
#endif
}

}  // namespace kelcli
