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

class QSerialPort;
class QTimer;

class CApax : public QObject {
    Q_OBJECT
public:
    explicit CApax(QObject* parent = nullptr);
    ~CApax() override;

    // Port number, 0 when none has been chosen.
    short PortNumber() const { return port_; }
    void SetPortNumber(short number) { port_ = number; }

    // Opens the numbered port (PortTable) at 9600 8N1, no flow control. On
    // failure the port stays closed, errorString() names the device and the
    // reason, portError() is emitted, and sends are refused as with no port.
    bool Open();
    void Close();
    bool IsOpen() const;

    // Writes text + "\r\n". False when the port is not open or the write fails.
    bool Send(const QByteArray& text);

    // Trigger list in index order. Returns the new trigger's index.
    int AddTrigger(const QByteArray& pattern);
    void ClearTriggers();
    int TriggerCount() const { return int(triggers_.size()); }

    // Port check A: the number names a device that exists. Check B: it can be
    // opened (it is tried and closed again; the port in use counts as usable).
    bool PortCheckA(int number) const;
    bool PortCheckB(int number) const;

    QString errorString() const { return error_; }
    // Bytes discarded by the line framer because a line never ended.
    quint64 droppedBytes() const { return framer_.droppedBytes(); }

    // Feeds bytes as if they had come from the port (used by the port's
    // readyRead and by tests that have no port).
    void ProcessIncoming(QByteArrayView bytes);

signals:
    // A received line caught by trigger `index`. `packet` holds the packet's
    // bytes (from the start text through the line feed) and `length` their count.
    void TriggerNotify(int index, const QByteArray& packet, int length);
    // The port could not be opened, or vanished while open. The message is
    // meant for the user as it stands.
    void portError(const QString& message);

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

    short port_ = 0;
    QSerialPort* serial_ = nullptr;
    QTimer* watch_ = nullptr;
    QString devicePath_;
    QString error_;
    QList<kel::Trigger> triggers_;
    kel::LineFramer framer_;
    QList<QByteArray> lines_;   // framed lines not yet matched, oldest first
    bool lostPending_ = false;  // the port is being closed because the device went away
};
