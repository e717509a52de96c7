#pragma once
// The contact procedure on the event loop, without a display or a thread, for
// a host that makes contact with several sensors side by side: "Get_Interval"
// at once and again after each wait of the procedure's schedule
// (ContactTiming) until the host says the Interval reply came. The
// procedure's time is the one the viewer's progress display runs for: when it
// is over without the reply, timeUp fires once, and the asking goes on to the
// last try, after which timeUp fires if it has not yet. The viewer's control
// runs the blocking form, CSensorLink::runContact.

#include "control/link/ContactProgress.h"

#include <QObject>
#include <QTimer>

class CSensorLink;

class ContactAttempts : public QObject {
    Q_OBJECT
public:
    explicit ContactAttempts(CSensorLink& link, QObject* parent = nullptr);

    // Tests shorten the schedule; the product keeps the procedure's own.
    void setTiming(const ContactTiming& timing) { timing_ = timing; }
    const ContactTiming& timing() const { return timing_; }

    // Sends the first "Get_Interval" and begins the schedule (again).
    void start();
    // The Interval reply came, the port went or the run ends: no more sends.
    void stop();

signals:
    // The procedure's time passed, or its tries ran out, without the reply;
    // `sends`: the "Get_Interval" lines sent so far. Once per start().
    void timeUp(int sends);

private:
    void onWaitOver();
    void tellTimeUp();

    CSensorLink& link_;
    ContactTiming timing_;
    QTimer next_;    // the wait after the last send
    QTimer giveUp_;  // the procedure's time
    int retries_ = 0;
    bool told_ = false;
};
