/*
 * Holds the sleep lock through logind's Manager.Inhibit call: acquire asks for a blocking "sleep"
 * lock and keeps its own duplicate of the descriptor it returns in fd_, and release closes that
 * duplicate. held() is true exactly while fd_ is not negative, so a second acquire returns at
 * once, and a second release closes nothing. On other platforms acquire always returns false.
 */
#include "viewer/app/SleepInhibitor.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>
#endif

SleepInhibitor::SleepInhibitor() = default;

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::acquire(const QString& why)
{
    if (held())
        return true;
#if defined(Q_OS_LINUX)
    QDBusConnection bus = QDBusConnection::systemBus();
    // With no system bus or no logind, the call is never made and the result is false.
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("KelView") << why << QStringLiteral("block");
    // The call blocks for at most 2000 ms; a timeout or an error reply gives false.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid() || !reply.value().isValid())
        return false;
    // The lock lasts while a descriptor of it is open: keep our own copy.
    fd_ = ::dup(reply.value().fileDescriptor());
    return fd_ >= 0;
#else
    Q_UNUSED(why);
    return false;
#endif
}

void SleepInhibitor::release()
{
#if defined(Q_OS_LINUX)
    if (fd_ >= 0)
        ::close(fd_);
#endif
    fd_ = -1;
}
