#pragma once
// Programs a test starts (a broker, a subscriber, the viewer, the simulator
// program, an X server) end with the test however it ends: a QProcess kills
// its program when it is destroyed, so a failed assertion that unwinds the
// test ends it; a test program that crashes or is killed by the test runner
// unwinds nothing, and its children are ended by the kernel instead.

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace kel::test {

// The program `process` starts next is killed when the test program ends
// (SIGKILL: a program the test has stopped, as a frozen broker, would hold a
// SIGTERM until it is let go on).
inline void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Whether process `pid` has a handler of its own for `signal` installed
// (the caught-signal mask in /proc), that is, whether it is far enough
// along to end in its own way when the signal comes.
inline bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> (signal - 1) & 1u);
    }
    return false;
}

}  // namespace kel::test
