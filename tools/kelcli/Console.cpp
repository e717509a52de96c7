#include "tools/kelcli/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelcli {
namespace {

bool g_stdoutClosed = false;  // standard output was closed when the program started

}  // namespace

void reserveStandardStreams()
{
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor: this one.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd)
            ::close(got);
        if (fd == 1)
            g_stdoutClosed = true;
    }
#endif
}

int printOut(const QByteArray& line)
{
    if (g_stdoutClosed)
        return EBADF;
    errno = 0;
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))  // scripts see each event as it fires
        return 0;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    return error;
}

void printErr(const QString& message)
{
    std::fprintf(stderr, "kelcli: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

namespace {

void tellCannotWrite(int error)
{
    printErr(QStringLiteral("cannot write standard output: %1").arg(systemError(error)));
}

}  // namespace

bool tellStdoutLost(int error)
{
    if (error == EPIPE)
        return false;
    tellCannotWrite(error);
    return true;
}

void EventStream::print(const QByteArray& line)
{
    if (gone_)
        return;
    const int error = sink_(line);
    if (error == 0)
        return;
    gone_ = true;
    if (goesOn && goesOn(error))
        return;
    // Nobody reads the events any more: end as on an interrupt instead of
    // writing into the void.
    failed_ = tellStdoutLost(error);
    if (ended)
        ended();
}

bool printResult(const QByteArray& line)
{
    const int error = printOut(line);
    if (error != 0)
        tellCannotWrite(error);
    return error == 0;
}

}  // namespace kelcli
