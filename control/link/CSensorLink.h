#pragma once
// The sensor link: sends command lines, relays caught lines, and runs the
// contact procedure (a worker that sends "Get_Interval" with growing waits
// while a progress display runs, until the sensor's Interval reply arrives).
//
// Thread rule: the link lives on the user-interface thread. send() may be
// called from any thread; from another thread it hands the whole send over to
// the user-interface thread and waits, so StringSent always fires there. The
// user-interface thread never blocks on a worker that may be inside such a
// hand-off: it keeps serving events until the worker has left.

#include "control/link/ContactProgress.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class CApax;

class CSensorLink : public QObject {
    Q_OBJECT
public:
    explicit CSensorLink(QObject* parent = nullptr);
    ~CSensorLink() override;

    CApax& apax() { return *apax_; }

    // Port initialisation: close, set the number, rebuild the 26 triggers,
    // open. False when the port could not be opened (apax().errorString()
    // says why and portError has been emitted); sends are then refused.
    bool initPort(int portNumber);

    // Sends one command line (CR LF is added). False, with nothing recorded
    // and no event, when there is no open port. Any thread.
    bool send(const QByteArray& text);

    // Runs the contact procedure on the user-interface thread and returns when
    // the progress display has closed and the worker has left.
    void runContact(IContactProgress& progress);
    // Signals the contact event (the control does this on the Interval reply).
    void signalContact();

    void setContactTiming(const ContactTiming& timing) { timing_ = timing; }
    const ContactTiming& contactTiming() const { return timing_; }

    // Last command sent, with "\r\n"; empty at start. Any thread.
    QByteArray lastSent() const;
    // Display form of the last received line (or "Command acknowledged !").
    QByteArray lastReceived() const;
    void setLastReceived(const QByteArray& text);

    // The 26 trigger patterns in index order.
    const QList<QByteArray>& triggerList() const { return triggers_; }

    // Port check A, then B.
    bool portUsable(int number);

    // Reconnection after an unplug. Off (the default): a device that goes
    // away is reported once through portError and the port stays closed. On:
    // portLost is emitted instead, the device path is looked at every second
    // (a symbolic link resolved afresh each time) and reopened when it is
    // back, with the same triggers; then portRestored.
    void setReconnect(bool on);
    bool reconnect() const { return reconnect_; }
    // True while waiting for a lost device to come back.
    bool waitingForDevice() const;

    // The progress display's text during the contact procedure, and what the
    // user is told when the sensor did not answer any try.
    static QString contactMessage();
    static QString noContactMessage();

signals:
    // Fired on the user-interface thread after a command went to the port.
    void stringSent();
    // A caught line: trigger index and the packet text (cut at a NUL byte).
    void packetReceived(int index, const QByteArray& text);
    // Relayed from the serial transport: the port could not be opened or
    // vanished (the latter only with reconnection off).
    void portError(const QString& message);
    // With reconnection on: the device went away (a message for the user),
    // and later came back (its device path as given).
    void portLost(const QString& message);
    void portRestored(const QString& device);

private:
    struct Contact;
    bool sendHere(const QByteArray& text);
    void onTransportError(const QString& message);
    void onLineSent(const QByteArray& text);
    void tryReopen();
    void contactWorker(IContactProgress& progress, ContactTiming timing);
    void waitForWorker();
    // Owner-thread ends of the hand-off, invoked by name through a queued call.
    Q_INVOKABLE void serveHandOffs();
    Q_INVOKABLE void onWorkerLeft();

    CApax* apax_;
    QList<QByteArray> triggers_;
    ContactTiming timing_;
    mutable std::mutex mutex_;  // guards lastSent_ and lastReceived_
    QByteArray lastSent_;
    QByteArray lastReceived_;
    std::unique_ptr<Contact> contact_;
    bool reconnect_ = false;
    bool reopening_ = false;           // a reopen attempt is under way: its failure is no news
    class QTimer* reopenTimer_ = nullptr;
};
