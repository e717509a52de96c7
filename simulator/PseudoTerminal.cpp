#include "simulator/PseudoTerminal.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace pty {

bool setNonBlockingCloexec(int fd)
{
    const int fl = fcntl(fd, F_GETFL);
    const int fdfl = fcntl(fd, F_GETFD);
    return fl >= 0 && fdfl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0
        && fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) == 0;
}

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

int openMaster(QByteArray* path, QString* error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        *error = errnoText("posix_openpt");
        return -1;
    }
    auto fail = [&](const char* what) {
        *error = errnoText(what);
        ::close(master);
        return -1;
    };
    // Raw mode straight away: echo or CR translation would corrupt every line.
    termios tio{};
    if (::tcgetattr(master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
    }
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail("grantpt/unlockpt");
    const char* name = ::ptsname(master);
    if (!name)
        return fail("ptsname");
    *path = QByteArray(name);
    if (!setNonBlockingCloexec(master))
        return fail("fcntl");
    // A fresh master does not report a hang-up until a slave has been opened
    // and closed once (Linux), so it would look connected and buffer lines for
    // whoever opens it first. Opening and closing the slave here puts it in
    // the plain "no client" state from the start.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0)
        ::close(slave);
    return master;
}

bool makeLink(const QString& link, const QByteArray& target, QString* error)
{
    const QByteArray bytes = link.toLocal8Bit();
    struct stat st {};
    if (::lstat(bytes.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(link);
            return false;
        }
        ::unlink(bytes.constData());
    }
    if (::symlink(target.constData(), bytes.constData()) != 0) {
        *error = errnoText("symlink");
        return false;
    }
    return true;
}

}  // namespace pty
