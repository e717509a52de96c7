#pragma once
// Helpers for the link's tests: a bare pseudo-terminal whose far side the test
// drives byte by byte (to see exactly what the program writes, to feed odd
// bytes, to unplug it), and a way to serve Qt events until something happened.

#include "tests/support/QtTestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace kel::test {

// A string literal as bytes, NUL bytes inside it included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

// A raw pseudo-terminal. The program opens path(); the test holds the master.
class TestPty {
public:
    TestPty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~TestPty() { unplug(); }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    bool ok() const { return master_ >= 0 && !path_.isEmpty(); }
    QString path() const { return path_; }
    int masterFd() const { return master_; }

    // Bytes to the program, as a sensor would send them.
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0) {
                pollfd p{master_, POLLOUT, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    return false;
                continue;
            }
            done += n;
        }
        return true;
    }

    // What the program wrote, waiting up to timeoutMs for at least `atLeast` bytes.
    QByteArray read(qsizetype atLeast, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (received_.size() < atLeast && clock.elapsed() <= timeoutMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buf[4096];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0)
                    received_.append(buf, n);
            }
        }
        QByteArray out = received_;
        received_.clear();
        return out;
    }

    // The far side goes away, as when a USB adapter is pulled out.
    void unplug()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString path_;
    QByteArray received_;
};

}  // namespace kel::test
