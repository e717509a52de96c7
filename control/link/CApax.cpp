// The serial transport on QSerialPort.
//
// Two things here are easy to break:
// - A device that goes away (a USB adapter pulled out, the pty's other side
//   closed) must close the port exactly once. Depending on the Qt version the
//   port then reports ReadError over and over at full CPU, or nothing at all
//   until a write fails, while isOpen() stays true; so the port is closed on the
//   first such error. Qt 6.4 reports a pty whose other side closed as a
//   ReadError (its read returns 0); a device node that udev removes is seen
//   through an inotify watch on the node (QFileSystemWatcher: its link count
//   drops), after which the path is checked. Nothing runs while the device
//   stays; a timer looks every half second only where the node cannot be
//   watched. QSerialPort's error text at that moment is stale: we write our own.
// - Received bytes are framed and matched here, on the user-interface thread;
//   the pending part of an unended line is bounded by the framer.
// - A full output buffer is back-pressure, not a fault: at 9600 baud a burst
//   of commands takes seconds to go out. QSerialPort reports the EAGAIN of a
//   full buffer as a ResourceError, the same as a vanished device, so on POSIX
//   the lines are queued here and written to the descriptor directly,
//   waiting for it to become writable again.
// - A device given by a symbolic link (a udev by-id name) is watched through
//   its target: the link going away while the device lives is no unplug.

#include "control/link/CApax.h"

#include "control/link/PortTable.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// The sensor's lines are short; 1 KiB of read buffer holds many of them, and
// QSerialPort stops reading (instead of growing) while it is full.
constexpr qint64 kReadBufferSize = 1024;
constexpr int kWatchIntervalMs = 500;
}  // namespace

CApax::CApax(QObject* parent)
    : QObject(parent)
    , serial_(new QSerialPort(this))
    , watch_(new QTimer(this))
{
    watch_->setInterval(kWatchIntervalMs);
    connect(watch_, &QTimer::timeout, this, &CApax::checkDeviceStillThere);
    connect(serial_, &QSerialPort::readyRead, this, &CApax::onReadyRead);
    connect(serial_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
}

CApax::~CApax()
{
    Close();
}

bool CApax::Open()
{
    Close();
    error_.clear();
    lost_ = false;

    if (port_ <= 0) {
        fail(tr("No serial port has been chosen"));
        return false;
    }
    const QString path = PortTable::instance().devicePath(port_);
    if (path.isEmpty()) {
        fail(tr("Cannot open the sensor's port COM%1: no device has that number").arg(port_));
        return false;
    }
#ifdef Q_OS_WIN
    const QString target = path;
#else
    // Resolved afresh at every open: a by-id name may point elsewhere now.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        fail(tr("Cannot open the sensor's port %1: the device does not exist").arg(path));
        return false;
    }
#endif

    serial_->setPortName(target);
    serial_->setBaudRate(QSerialPort::Baud9600);
    serial_->setDataBits(QSerialPort::Data8);
    serial_->setParity(QSerialPort::NoParity);
    serial_->setStopBits(QSerialPort::OneStop);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    serial_->setReadBufferSize(kReadBufferSize);
    if (!serial_->open(QIODevice::ReadWrite)) {
        const QString message = openFailure(path, target);
        serial_->clearError();
        fail(message);
        return false;
    }

    devicePath_ = path;
    watchPath_ = target;
    framer_.clear();
    lines_.clear();
#ifndef Q_OS_WIN
    writable_ = new QSocketNotifier(serial_->handle(), QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &CApax::writeQueued);
    // Device nodes vanish with the device; Windows reports the unplug itself.
    nodeWatch_ = new QFileSystemWatcher(this);
    connect(nodeWatch_, &QFileSystemWatcher::fileChanged, this, &CApax::checkDeviceStillThere);
    if (!nodeWatch_->addPath(target))
        watch_->start();
#endif
    return true;
}

bool CApax::Reopen()
{
    const bool opened = Open();
    if (!opened)
        lost_ = true;
    return opened;
}

QString CApax::openFailure(const QString& path, const QString& target) const
{
    const QString reason = serial_->errorString();
    switch (serial_->error()) {
    case QSerialPort::DeviceNotFoundError:
        return tr("Cannot open the sensor's port %1: the device does not exist").arg(path);
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        // QSerialPort says "permission" both for a device held by another
        // program (its lock, or exclusive use) and for one the user may not open.
        const QByteArray native = QFile::encodeName(target);
        if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            struct stat st {};
            QString group;
            if (::stat(native.constData(), &st) == 0) {
                if (const struct group* g = ::getgrgid(st.st_gid))
                    group = QString::fromLocal8Bit(g->gr_name);
            }
            if (group.isEmpty())
                group = QStringLiteral("dialout");
            return tr("You may not open the sensor's port %1. Serial devices may be used by the members of "
                      "the group that owns them (here \"%2\"): add your user to it (for example "
                      "\"sudo usermod -aG %2 $USER\"), then log in again.")
                .arg(path, group);
        }
#endif
        return tr("%1 is in use by another program").arg(path);
    }
    default:
        return tr("Cannot open the sensor's port %1: %2").arg(path, reason);
    }
}

void CApax::Close()
{
    watch_->stop();
    if (nodeWatch_) {
        nodeWatch_->deleteLater();  // Close() may be reached from its signal
        nodeWatch_ = nullptr;
    }
    lostPending_ = false;
    outgoing_.clear();
    if (writable_) {
        // Close() may be reached from a slot of this very notifier.
        writable_->setEnabled(false);
        writable_->deleteLater();
        writable_ = nullptr;
    }
    if (serial_->isOpen())
        serial_->close();
    serial_->clearError();
    framer_.clear();
}

bool CApax::IsOpen() const
{
    return serial_->isOpen() && !lostPending_;
}

bool CApax::Send(const QByteArray& text)
{
    if (!IsOpen())
        return false;
    outgoing_.append({text, text + "\r\n"});
    // Only the first line in the queue writes now; the others wait their turn.
    if (outgoing_.size() == 1)
        writeQueued();
    return IsOpen();
}

qint64 CApax::BytesToWrite() const
{
    qint64 n = 0;
    for (const Outgoing& o : outgoing_)
        n += o.bytes.size() - o.done;
    return n;
}

void CApax::writeQueued()
{
    QPointer<CApax> self(this);
    if (writable_)
        writable_->setEnabled(false);
    while (self && !outgoing_.isEmpty() && IsOpen()) {
        Outgoing& o = outgoing_.first();
#ifdef Q_OS_UNIX
        // Handed to the driver now rather than on the next event-loop turn, so
        // pauses the caller makes between commands separate them on the wire.
        const ssize_t n = ::write(serial_->handle(), o.bytes.constData() + o.done, size_t(o.bytes.size() - o.done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                writable_->setEnabled(true);  // the port drains; go on when it can take more
                return;
            }
            lostReason_ = QString::fromLocal8Bit(std::strerror(errno));
            deviceLost();
            return;
        }
        o.done += n;
#else
        if (serial_->write(o.bytes) != o.bytes.size()) {
            deviceLost();
            return;
        }
        serial_->flush();
        o.done = o.bytes.size();
#endif
        if (o.done < o.bytes.size())
            continue;
        const QByteArray text = o.text;
        outgoing_.removeFirst();
        emit lineSent(text);
        if (self && outgoing_.isEmpty())
            emit allWritten();
    }
}

int CApax::AddTrigger(const QByteArray& pattern)
{
    triggers_.append(kel::parsePattern(pattern));
    return int(triggers_.size()) - 1;
}

void CApax::ClearTriggers()
{
    triggers_.clear();
}

bool CApax::PortCheckA(int number) const
{
    const QString path = PortTable::instance().devicePath(number);
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        if (info.portName().compare(path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
#else
    return QFileInfo::exists(path);
#endif
}

bool CApax::PortCheckB(int number) const
{
    if (number == port_ && IsOpen())
        return true;
    const QString path = PortTable::instance().devicePath(number);
    return !path.isEmpty() && DeviceOpens(path);
}

bool CApax::DeviceOpens(const QString& path)
{
    QSerialPort probe;
    probe.setPortName(path);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

void CApax::ProcessIncoming(QByteArrayView bytes)
{
    const quint64 streaks = framer_.overlongStreaks();
    lines_.append(framer_.feed(bytes));
    QPointer<CApax> self(this);
    if (framer_.overlongStreaks() != streaks)
        emit lineOverlong();
    if (self)
        dispatchLines();
}

void CApax::dispatchLines()
{
    // Lines are taken one at a time so that a receiver that runs a nested event
    // loop (and so re-enters here) still sees them in arrival order.
    QPointer<CApax> self(this);
    while (self && !lines_.isEmpty()) {
        const QByteArray line = lines_.takeFirst();
        const kel::TriggerMatch match = kel::matchTrigger(triggers_, line);
        if (match.index >= 0) {
            const QByteArray packet = line.mid(match.offset);
            emit TriggerNotify(match.index, packet, int(packet.size()));
            if (!self)
                return;
        }
        // After the trigger's own handling, so hosts see a line's events first.
        QByteArray text = line;
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        emit lineReceived(text, match.index >= 0);
    }
}

void CApax::onReadyRead()
{
    const QByteArray bytes = serial_->readAll();
    if (!bytes.isEmpty())
        ProcessIncoming(bytes);
}

void CApax::onError(int error)
{
    if (!serial_->isOpen() || lostPending_)
        return;  // open failures are reported by Open(); the loss is already handled
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
        deviceLost();
        break;
    case QSerialPort::WriteError:
        // A failed write alone may be passing; a missing device is not.
        checkDeviceStillThere();
        break;
    default:
        // NoError (emitted on open), and modem-line calls that a pty does not support.
        break;
    }
}

void CApax::checkDeviceStillThere()
{
    if (!serial_->isOpen() || lostPending_)
        return;
#ifdef Q_OS_WIN
    if (!PortCheckA(port_))
        deviceLost();
#else
    if (!QFileInfo::exists(watchPath_))
        deviceLost();
#endif
}

void CApax::deviceLost()
{
    lostPending_ = true;
    QMetaObject::invokeMethod(this, &CApax::finishLost, Qt::QueuedConnection);
}

void CApax::finishLost()
{
    if (!lostPending_)
        return;  // closed or reopened meanwhile
    const QString path = devicePath_;
    const QString reason = lostReason_;
    Close();
    lost_ = true;
    lostReason_.clear();
    fail(reason.isEmpty() ? tr("Lost the sensor's port %1: the device is gone").arg(path)
                          : tr("Lost the sensor's port %1: the device is gone (%2)").arg(path, reason));
}

void CApax::fail(const QString& message)
{
    error_ = message;
    emit portError(message);
}
