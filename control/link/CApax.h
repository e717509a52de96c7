#pragma once
// The serial transport: one RS-232 port at 9600 8N1 without flow control, the
// list of line triggers, sending text with CR LF appended, and the port checks.
// Received bytes are framed into lines (bounded), each line is matched against
// the triggers, and a caught line is reported once with its trigger index.
//
// Thread rule: CApax lives on the user-interface thread and every call is made
// there (QSerialPort is not thread-safe). Other threads go through CSensorLink.

#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSerialPort;
class QSocketNotifier;
class QTimer;

class CApax : public QObject {
    Q_OBJECT
public:
    explicit CApax(QObject* parent = nullptr);
    ~CApax() override;

    // Port number, 0 when none has been chosen.
    short PortNumber() const { return port_; }
    void SetPortNumber(short number) { port_ = number; }

    // Opens the numbered port (PortTable) at 9600 8N1, no flow control. A
    // device path that is a symbolic link is resolved now, and the device is
    // watched through its target. On failure the port stays closed,
    // errorString() names the device and the reason, portError() is emitted,
    // and sends are refused as with no port.
    bool Open();
    // Open() after the device was lost: on failure the port stays marked lost.
    bool Reopen();
    // Closes the port; lines still waiting to be written are dropped.
    void Close();
    bool IsOpen() const;
    // True after the open device went away, until the next Open().
    bool Lost() const { return lost_; }
    // The device path of the open (or last open) port, as given.
    QString DevicePath() const { return devicePath_; }

    // Queues text + "\r\n" for the port, behind any lines still waiting. A
    // port that cannot take more just now (its output buffer is full) is
    // waited for, in order; lineSent() tells when the line was handed over.
    // False only when the port is not open or the device failed.
    bool Send(const QByteArray& text);
    // Bytes queued but not yet handed to the port.
    qint64 BytesToWrite() const;

    // Trigger list in index order. Returns the new trigger's index.
    int AddTrigger(const QByteArray& pattern);
    void ClearTriggers();
    int TriggerCount() const { return int(triggers_.size()); }

    // Port check A: the number names a device that exists. Check B: it can be
    // opened (it is tried and closed again; the port in use counts as usable).
    bool PortCheckA(int number) const;
    bool PortCheckB(int number) const;
    // Whether the device at `path` opens (tried and closed again).
    static bool DeviceOpens(const QString& path);

    QString errorString() const { return error_; }
    // Bytes discarded by the line framer because a line never ended, and the
    // lines that lost their start that way.
    quint64 droppedBytes() const { return framer_.droppedBytes(); }
    quint64 overlongLines() const { return framer_.overlongLines(); }

    // Feeds bytes as if they had come from the port (used by the port's
    // readyRead and by tests that have no port).
    void ProcessIncoming(QByteArrayView bytes);

signals:
    // A received line caught by trigger `index`. `packet` holds the packet's
    // bytes (from the start text through the line feed) and `length` their count.
    void TriggerNotify(int index, const QByteArray& packet, int length);
    // Every received line, caught by a trigger or not, without its line end;
    // emitted after TriggerNotify for the same line.
    void lineReceived(const QByteArray& text, bool caught);
    // The port could not be opened, or vanished while open (Lost() tells
    // which). The message is meant for the user as it stands.
    void portError(const QString& message);
    // A queued line (without its CR LF) has been handed to the port in full.
    void lineSent(const QByteArray& text);
    // Every queued byte has been handed to the port.
    void allWritten();
    // A received line grew past the framer's bound and lost its start; once
    // per streak of such lines.
    void lineOverlong();

private:
    void onReadyRead();
    void onError(int error);
    void checkDeviceStillThere();
    void fail(const QString& message);
    // The device went away while open: closes the port once, from the event
    // loop rather than from inside QSerialPort's own error emission.
    void deviceLost();
    void finishLost();
    void dispatchLines();
    void writeQueued();
    QString openFailure(const QString& path, const QString& target) const;

    struct Outgoing {
        QByteArray text;   // as given, for lineSent()
        QByteArray bytes;  // text + CR LF
        qsizetype done = 0;
    };

    short port_ = 0;
    QSerialPort* serial_ = nullptr;
    QTimer* watch_ = nullptr;                  // where the device node cannot be watched
    QFileSystemWatcher* nodeWatch_ = nullptr;  // the device node, while open
    QSocketNotifier* writable_ = nullptr;  // while the port's output buffer is full
    QList<Outgoing> outgoing_;
    QString devicePath_;  // as given (may be a symbolic link)
    QString watchPath_;   // the device node behind it
    QString error_;
    bool lost_ = false;
    QString lostReason_;  // the system's word on a failed write, if any
    QList<kel::Trigger> triggers_;
    kel::LineFramer framer_;
    QList<QByteArray> lines_;   // framed lines not yet matched, oldest first
    bool lostPending_ = false;  // the port is being closed because the device went away
};
