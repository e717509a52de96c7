// The sensor link and its contact worker.
//
// The one thing not to break: a send from another thread is carried out on the
// user-interface thread while the sender waits (a blocking queued call), so the
// user-interface thread must never block waiting for the worker (join, a lock
// the worker holds across a send, ...) while the worker may be inside such a
// hand-off. runContact() therefore wakes the worker and keeps serving events
// until the worker reports that it has left, and only then joins it.
//
// The hand-off is built on std::mutex and std::condition_variable, with a
// queued call that carries no data as the doorbell, rather than on
// Qt::BlockingQueuedConnection: it behaves the same, and a thread sanitizer can
// see its ordering (Qt's blocking call waits on a futex inside Qt, invisible to
// it, so every hand-off would be reported as a race and real ones would drown).

#include "control/link/CSensorLink.h"

#include "control/calibration/CommandLines.h"
#include "control/link/AutoResetEvent.h"
#include "control/link/CApax.h"
#include "control/link/LineProtocol.h"
#include "control/link/PortTable.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct CSensorLink::Contact {
    AutoResetEvent event;
    std::thread worker;
    std::atomic<bool> workerLeft{true};
    bool outOfTries = false;         // written by the worker before it leaves
    QEventLoop* waitLoop = nullptr;  // user-interface thread only

    // Sends waiting for the user-interface thread, oldest first.
    struct Request {
        QByteArray text;
        bool done = false;
        bool sent = false;
    };
    std::mutex handOffMutex;
    std::condition_variable handOffDone;
    std::deque<Request*> requests;
    bool closing = false;  // the link is being destroyed: refuse further sends
};

CSensorLink::CSensorLink(QObject* parent)
    : QObject(parent)
    , apax_(new CApax(this))
    , contact_(std::make_unique<Contact>())
{
    connect(apax_, &CApax::TriggerNotify, this, [this](int index, const QByteArray& packet, int length) {
        emit packetReceived(index, kel::packetText(packet, length));
    });
    connect(apax_, &CApax::portError, this, &CSensorLink::onTransportError);
    connect(apax_, &CApax::lineSent, this, &CSensorLink::onLineSent);

    // A lost device is looked for once a second: a timer, not a loop, so the
    // wait costs nothing while the adapter is out.
    reopenTimer_ = new QTimer(this);
    reopenTimer_->setInterval(1000);
    connect(reopenTimer_, &QTimer::timeout, this, &CSensorLink::tryReopen);
}

CSensorLink::~CSensorLink()
{
    {
        std::lock_guard lock(contact_->handOffMutex);
        contact_->closing = true;
    }
    // Only reached with a worker running if the owner destroys the link from
    // inside the contact procedure; even then, never block on a hand-off.
    if (contact_->worker.joinable()) {
        contact_->event.set();
        waitForWorker();
    }
}

QString CSensorLink::contactMessage()
{
    return QStringLiteral(
        "KelView tries to establish contact with the Optode Sensor ...\r\n"
        "If the sensor is in sleep mode, connection will not be established before the sampling interval elapses.\r\n"
        "To establish connection before that, power the sensor down and up.");
}

QString CSensorLink::noContactMessage()
{
    return QStringLiteral(
        "Connection not established.\r\n The interval is probably greater than 60 seconds.\r\n"
        "Reset the interval setting to get graph timing correct.");
}

bool CSensorLink::initPort(int portNumber)
{
    reopenTimer_->stop();
    if (apax_->PortNumber() > 0)
        apax_->Close();
    apax_->SetPortNumber(short(portNumber));

    triggers_ = kel::triggerPatterns();
    apax_->ClearTriggers();
    for (const QByteArray& pattern : std::as_const(triggers_))
        apax_->AddTrigger(pattern);

    return apax_->Open();
}

bool CSensorLink::send(const QByteArray& text)
{
    if (QThread::currentThread() == thread())
        return sendHere(text);

    Contact& c = *contact_;
    Contact::Request request{text};
    std::unique_lock lock(c.handOffMutex);
    if (c.closing)
        return false;
    c.requests.push_back(&request);
    // Rung under the lock: the user-interface thread takes the lock before it
    // reads the request, so it is ordered after everything done here.
    QMetaObject::invokeMethod(this, "serveHandOffs", Qt::QueuedConnection);
    c.handOffDone.wait(lock, [&request] { return request.done; });
    return request.sent;
}

void CSensorLink::serveHandOffs()
{
    Contact& c = *contact_;
    for (;;) {
        Contact::Request* request = nullptr;
        {
            std::lock_guard lock(c.handOffMutex);
            if (c.requests.empty())
                return;
            request = c.requests.front();
            c.requests.pop_front();
        }
        // The sender waits until `done`, so the request stays valid until then.
        const bool sent = sendHere(request->text);
        {
            std::lock_guard lock(c.handOffMutex);
            request->sent = sent;
            request->done = true;
        }
        c.handOffDone.notify_all();
    }
}

bool CSensorLink::sendHere(const QByteArray& text)
{
    {
        std::lock_guard lock(contact_->handOffMutex);
        if (contact_->closing)
            return false;
    }
    // A port that failed to open or whose device went away refuses sends just
    // as no port does: nothing is recorded and no event fires. A line the
    // port cannot take at once waits in the transport's queue; it is recorded
    // and StringSent fires when the transport has handed it over.
    if (apax_->PortNumber() <= 0 || !apax_->IsOpen())
        return false;
    return apax_->Send(text);
}

void CSensorLink::onLineSent(const QByteArray& text)
{
    {
        std::lock_guard lock(mutex_);
        lastSent_ = text + "\r\n";
    }
    emit stringSent();
}

void CSensorLink::onTransportError(const QString& message)
{
    if (reopening_)
        return;  // the device is still away; we keep looking
    if (apax_->Lost() && reconnect_) {
        emit portLost(message);
        reopenTimer_->start();
        return;
    }
    emit portError(message);
}

void CSensorLink::setReconnect(bool on)
{
    reconnect_ = on;
    if (!on)
        reopenTimer_->stop();
}

bool CSensorLink::waitingForDevice() const
{
    return reopenTimer_->isActive();
}

void CSensorLink::tryReopen()
{
    if (apax_->IsOpen() || !apax_->Lost()) {
        reopenTimer_->stop();
        return;
    }
    // Cheap look first: no open attempt while the device node is missing.
    // QFileInfo follows a symbolic link to wherever it points now.
    if (!QFileInfo::exists(PortTable::instance().devicePath(apax_->PortNumber())))
        return;
    reopening_ = true;
    const bool opened = apax_->Reopen();
    reopening_ = false;
    if (!opened)
        return;  // there, but not usable yet (still being set up): next second
    reopenTimer_->stop();
    emit portRestored(apax_->DevicePath());
}

void CSensorLink::signalContact()
{
    contact_->event.set();
}

QByteArray CSensorLink::lastSent() const
{
    std::lock_guard lock(mutex_);
    return lastSent_;
}

QByteArray CSensorLink::lastReceived() const
{
    std::lock_guard lock(mutex_);
    return lastReceived_;
}

void CSensorLink::setLastReceived(const QByteArray& text)
{
    std::lock_guard lock(mutex_);
    lastReceived_ = text;
}

bool CSensorLink::portUsable(int number)
{
    return apax_->PortCheckA(number) && apax_->PortCheckB(number);
}

void CSensorLink::runContact(IContactProgress& progress)
{
    Contact& c = *contact_;
    if (c.worker.joinable())
        return;  // a contact procedure is already running further up this thread's stack

    c.event.reset();
    c.outOfTries = false;
    c.workerLeft = false;
    const ContactTiming timing = timing_;
    c.worker = std::thread([this, &progress, timing] { contactWorker(progress, timing); });

    progress.run(contactMessage(), timing.dialogSeconds, timing.tickMs);
    // However the display ended, the worker must stop waiting.
    c.event.set();

    waitForWorker();
    if (c.outOfTries)
        progress.notify(noContactMessage());
}

void CSensorLink::waitForWorker()
{
    Contact& c = *contact_;
    // The worker may be blocked in a send hand-off to this thread: serve events
    // until it reports that it has left, then joining cannot block for long.
    // A wake-up left over from an earlier worker only ends one round early.
    if (!c.workerLeft) {
        QEventLoop loop;
        c.waitLoop = &loop;
        while (!c.workerLeft)
            loop.exec();
        c.waitLoop = nullptr;
    }
    c.worker.join();
}

void CSensorLink::contactWorker(IContactProgress& progress, ContactTiming timing)
{
    Contact& c = *contact_;
    int tries = 0;
    send(kel::lines::kGetInterval);
    for (;;) {
        if (c.event.waitFor(std::chrono::milliseconds(timing.waitAfter(tries)))) {
            progress.requestClose();
            break;
        }
        if (timing.mayRetry(tries)) {
            ++tries;
            send(kel::lines::kGetInterval);
            continue;
        }
        // Out of tries while the display still runs: close it; the user is told
        // on the user-interface thread once the display has closed.
        progress.requestClose();
        c.outOfTries = true;
        break;
    }
    // Told under the hand-off lock, for the same ordering as a send.
    std::lock_guard lock(c.handOffMutex);
    c.workerLeft = true;
    QMetaObject::invokeMethod(this, "onWorkerLeft", Qt::QueuedConnection);
}

void CSensorLink::onWorkerLeft()
{
    {
        std::lock_guard lock(contact_->handOffMutex);  // pairs with the worker's announcement
    }
    // Wakes the user-interface thread if it is already waiting for the worker.
    if (contact_->waitLoop)
        contact_->waitLoop->quit();
}
