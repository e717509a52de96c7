#pragma once
// The measurement log: one text record per parsed measurement line, appended
// to a file that is opened and closed per record so other programs may read or
// move it between records. A record is the local time "%Y-%m-%d\t%H:%M:%S", a
// tab, and the line with every space and "#" removed (its tabs kept), ending
// with CR LF.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kel {
// The record bytes for `line` handled at `when` (local time). The record
// always ends with CR LF, also when the line lost its own line end (a line
// cut at a NUL byte), so the next record starts on a line of its own.
QByteArray formatLogRecord(const QDateTime& when, QByteArrayView line);

// The system's reason for an error number, in the user's language (a full
// disk says "No space left on device"): what every program tells when a file
// or a stream fails.
QString systemError(int error);
}

class MeasurementLog {
public:
    struct Result {
        bool written = false;
        // True on the first failure after a success (or after start): the
        // moment to tell the user, once per streak of failures.
        bool streakStarted = false;
        // True on the first success after a streak of failures: the moment
        // to tell the user that records are written again.
        bool recovered = false;
        QString error;  // why the record was lost, naming the file
    };

    // Appends one record and hands it to the file system before returning.
    Result append(const QString& path, QByteArrayView line,
                  const QDateTime& when = QDateTime::currentDateTime());
    // The same for a path given as the system's own bytes (used as they
    // stand, also when they are not valid in the user's encoding).
    Result appendNative(const QByteArray& path, QByteArrayView line,
                        const QDateTime& when = QDateTime::currentDateTime());

    // Records lost since this log object was made.
    quint64 lostRecords() const { return lost_; }

    // For files whose names others can foresee (one per day in a shared
    // folder): a symbolic link or a file with other hard links at the name is
    // refused, not written through.
    void setRefuseLinks(bool refuse) { refuseLinks_ = refuse; }

private:
    bool refuseLinks_ = false;
    bool failing_ = false;
    quint64 lost_ = 0;
};
