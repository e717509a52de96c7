// The serial transport on QSerialPort.
//
// Two things here are easy to break:
// - A device that goes away (a USB adapter pulled out, the pty's other side
//   closed) must close the port exactly once. Depending on the Qt version the
//   port then reports ReadError over and over at full CPU, or nothing at all
//   until a write fails, while isOpen() stays true; so the port is closed on the
//   first such error and a timer also watches that the device path still
//   exists. QSerialPort's error text at that moment is stale: we write our own.
// - Received bytes are framed and matched here, on the user-interface thread;
//   the pending part of an unended line is bounded by the framer.

#include "control/link/CApax.h"

#include "control/link/PortTable.h"

#include <QFileInfo>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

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

    if (port_ <= 0) {
        fail(tr("No serial port has been chosen"));
        return false;
    }
    const QString path = PortTable::instance().devicePath(port_);
    if (path.isEmpty()) {
        fail(tr("Cannot open the sensor's port COM%1: no device has that number").arg(port_));
        return false;
    }

    serial_->setPortName(path);
    serial_->setBaudRate(QSerialPort::Baud9600);
    serial_->setDataBits(QSerialPort::Data8);
    serial_->setParity(QSerialPort::NoParity);
    serial_->setStopBits(QSerialPort::OneStop);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    serial_->setReadBufferSize(kReadBufferSize);
    if (!serial_->open(QIODevice::ReadWrite)) {
        const QString reason = serial_->errorString();
        serial_->clearError();
        fail(tr("Cannot open the sensor's port %1: %2").arg(path, reason));
        return false;
    }

    devicePath_ = path;
    framer_.clear();
    lines_.clear();
#ifndef Q_OS_WIN
    // Device nodes vanish with the device; Windows reports the unplug itself.
    watch_->start();
#endif
    return true;
}

void CApax::Close()
{
    watch_->stop();
    lostPending_ = false;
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
    const QByteArray line = text + "\r\n";
    if (serial_->write(line) != line.size())
        return false;
    // Hand the bytes to the driver now rather than on the next event-loop turn,
    // so pauses the caller makes between commands separate them on the wire.
    serial_->flush();
    return true;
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
    if (path.isEmpty())
        return false;
    QSerialPort probe;
    probe.setPortName(path);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

void CApax::ProcessIncoming(QByteArrayView bytes)
{
    lines_.append(framer_.feed(bytes));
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
        if (match.index < 0)
            continue;
        const QByteArray packet = line.mid(match.offset);
        emit TriggerNotify(match.index, packet, int(packet.size()));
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
    if (!QFileInfo::exists(devicePath_))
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
    Close();
    fail(tr("Lost the sensor's port %1: the device is gone").arg(path));
}

void CApax::fail(const QString& message)
{
    error_ = message;
    emit portError(message);
}
