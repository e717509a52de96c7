#include "cli/SignalWatcher.h"

#include <csignal>

// Both ways of watching share this. A watcher goes when the run has ended and
// only tidying up is left (the port closing, the log in hand finished): a
// signal arriving then is ignored rather than given its default action, which
// would kill the process half-way through its shutdown.
SignalWatcher::SignalWatcher(QObject* parent)
    : QObject(parent)
{
}

SignalWatcher::~SignalWatcher()
{
    if (installed_) {
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
    }
}


#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int signo)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe(g_pipe) != 0)
        return false;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}
}  // namespace

bool SignalWatcher::install()
{
    if (installed_)
        return true;
    if (!makePipe())
        return false;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &sa, nullptr) != 0 || ::sigaction(SIGTERM, &sa, nullptr) != 0)
        return false;
    // A closed stdout pipe shows up as a failed write, which ends the run
    // through the same path, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    installed_ = true;
    return true;
}

void SignalWatcher::drain()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit interrupted(last);
}

#else  // no POSIX signals: a flag set by the handler, looked at by a timer
#include <QTimer>

#include <atomic>

namespace {
std::atomic<int> g_signal{0};
extern "C" void onSignal(int signo)
{
    g_signal.store(signo);
    std::signal(signo, onSignal);
}
}  // namespace

bool SignalWatcher::install()
{
    if (installed_)
        return true;
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SignalWatcher::drain);
    timer->start(100);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    installed_ = true;
    return true;
}

void SignalWatcher::drain()
{
    if (const int signo = g_signal.exchange(0))
        emit interrupted(signo);
}
#endif
