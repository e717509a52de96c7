// The measurement log file. Each record is built in memory and handed to the
// file in one write on a handle opened for appending, then the handle is
// closed again, so a reader never sees a record from two different writes and
// the file may be moved or read between records.
//
// A record that cannot be written is lost (logging stays on and the next
// reading tries again), but never silently: it is counted, and the first
// failure of a streak is reported so the host can tell the user once.
#include "control/link/MeasurementLog.h"

#include <QDir>
#include <QFile>

namespace kel {

QByteArray formatLogRecord(const QDateTime& when, QByteArrayView line)
{
    // Qt 6 formats with the C locale, so the digits and separators are fixed.
    QByteArray record = when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd\tHH:mm:ss")).toLatin1();
    record.reserve(record.size() + 1 + line.size());
    record.append('\t');
    for (char c : line) {
        if (c != ' ' && c != '#')
            record.append(c);
    }
    return record;
}

}  // namespace kel

MeasurementLog::Result MeasurementLog::append(const QString& path, QByteArrayView line,
                                              const QDateTime& when)
{
    Result result;
    const QByteArray record = kel::formatLogRecord(when, line);

    QString reason;
    if (path.isEmpty()) {
        reason = QStringLiteral("no log file has been chosen");
    } else {
        // Append mode puts every write at the end, also when another program
        // has appended meanwhile. Unbuffered: the record reaches the file in
        // this call, before the next reading is handled.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            reason = file.errorString();
        } else {
            const qint64 sizeBefore = file.size();
            const qint64 written = file.write(record);
            if (written != record.size()) {
                reason = file.errorString();
                // Do not leave half a record behind for the next one to follow.
                if (written > 0)
                    file.resize(sizeBefore);
            }
            file.close();
            if (reason.isEmpty() && file.error() != QFileDevice::NoError)
                reason = file.errorString();
        }
    }

    if (reason.isEmpty()) {
        result.written = true;
        failing_ = false;
        return result;
    }
    ++lost_;
    result.streakStarted = !failing_;
    failing_ = true;
    result.error = path.isEmpty()
        ? QStringLiteral("Cannot write the log file: %1").arg(reason)
        : QStringLiteral("Cannot write the log file \"%1\": %2")
              .arg(QDir::toNativeSeparators(path), reason);
    return result;
}
