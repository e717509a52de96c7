#include "tools/kelcli/PortState.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kelcli {

QByteArray portState(const QByteArray& devicePath)
{
    struct stat st {};
    if (::stat(devicePath.constData(), &st) != 0)
        return "no device";
    const int fd = ::open(devicePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            // The device's group is the one whose members may open it.
            const group* g = ::getgrgid(st.st_gid);
            return g ? QByteArray("permission denied (join group ") + g->gr_name + ')' : QByteArray("permission denied");
        }
        if (error == EBUSY)
            return "in use";
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            return "no device";
        return QByteArray("cannot be opened (") + std::strerror(error) + ')';
    }
    // A program holding the port (QSerialPort, screen, minicom) asks for it
    // alone; only root can open it then, and must not take it over.
    int exclusive = 0;
#ifdef TIOCGEXCL
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        exclusive = 0;
#endif
    ::close(fd);
    return exclusive ? "in use" : "usable";
}

}  // namespace kelcli
