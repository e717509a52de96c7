// The simulator's device side: a pseudo-terminal master served by one thread.
// The thread owns the master descriptor, the byte queues and the sample
// schedule; other threads only post requests (bytes to inject, vanish, stop)
// under the mutex and wake it through a pipe. Never close the master from
// another thread: the serving thread may be polling it.
//
// A pty master reports POLLHUP (and reads fail with EIO) while no client holds
// the slave open, once a slave has been opened at all. That is the normal
// "nobody connected" state: the thread then drops what it would have sent and
// cannot wait on the master (poll returns at once with POLLHUP). It waits on
// an inotify watch of the slave's device node instead, which reports every
// open of it, so a client is noticed the moment it opens the device and an
// idle simulator sleeps until its next sample. Where inotify is missing it
// naps briefly and looks again, as it does for a moment after each reported
// open (should the open be reported before the master sees the client).
//
// Otherwise the thread sleeps in poll() until the next thing it has to do: a
// sample due, bytes from the client, room for bytes to the client, a request
// through the wake pipe, the time to vanish. Nothing wakes it on a period.
#include "simulator/SensorSimulator.h"

#include "simulator/PseudoTerminal.h"
#include "simulator/SensorModel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kMaxLineBytes = 4096;          // client line kept at most
constexpr qsizetype kMeasurementBacklog = 16 * 1024; // beyond this, samples are skipped
constexpr qsizetype kMaxBacklog = 1024 * 1024;      // beyond this, replies are dropped
constexpr std::size_t kMaxHeld = 4;                 // commands held while asleep
constexpr qsizetype kMaxRecorded = 1000;            // command lines kept for commandsReceived()
constexpr auto kNoClientNap = std::chrono::milliseconds(30); // without inotify, or just after an open
constexpr auto kOpenSettle = std::chrono::milliseconds(300);

using pty::errnoText;
using pty::setNonBlockingCloexec;

QByteArray garbageAlphabet()
{
    QByteArray a;
    for (int c = 0x80; c <= 0xFF; ++c)
        a += char(c);
    for (int c = 0x01; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r')
            a += char(c);
    for (char c : QByteArray("!$%&'()*+,-./:;<=>?@[\\]^_`{|}~ "))
        a += c;
    return a;
}

} // namespace

struct SensorSimulator::Impl {
    explicit Impl(SimulatorOptions o)
        : opt(std::move(o)),
          rng(opt.seed ? opt.seed : std::random_device{}()),
          model(opt.serial, opt.intervalSeconds, static_cast<unsigned>(rng()))
    {
        model.setNulInMeasurement(opt.nulInLine);
        model.setSolution(opt.solution);
        model.setFoilDrift(opt.foilDriftGain, opt.foilDriftOffset);
    }

    SimulatorOptions opt;
    std::mt19937 rng;                 // serving thread only (after start)
    std::atomic<bool> deaf{false};    // commands are recorded but neither taken nor answered

    // Shared state, guarded by `mutex`.
    mutable std::mutex mutex;
    mutable std::condition_variable changed; // commands arrived, device gone
    SensorModel model;
    // The newest kMaxRecorded lines. A standard container, not a QList: handing
    // out a shared QList would let this thread detach it while the reader's
    // copy is released, which the thread sanitizer cannot see as ordered.
    std::deque<QByteArray> commands;
    qsizetype commandCount = 0;       // all lines ever received
    QByteArray injected;
    bool stopRequested = false;
    bool vanishRequested = false;
    bool alive = false;               // started and not yet stopped or vanished
    bool client = false;

    // Set up by start(), read-only while the thread runs.
    int master = -1;
    int wakeRead = -1, wakeWrite = -1;
    int opens = -1;                   // inotify: opens of the slave; -1 = nap instead
    QString ptsPath;
    bool linkMade = false;
    std::thread thread;

    // Serving thread only.
    Clock::time_point t0;
    Clock::time_point nextSample;
    Clock::time_point awakeUntil;
    Clock::time_point vanishAt = Clock::time_point::max();
    Clock::time_point openSeen;       // an open of the slave reported at this time
    int interval = 0;                 // seconds, as last set
    bool sampling = false;
    bool everConnected = false;
    QByteArray out;                   // bytes waiting to go to the client
    QByteArray in;                    // the client's unfinished line
    bool inOverflow = false;
    std::deque<QByteArray> held;
    QByteArray alphabet = garbageAlphabet();

    Clock::duration realFromSim(double simSeconds) const
    {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(simSeconds * opt.timeScale));
    }
    double simNow(Clock::time_point now) const
    {
        return std::chrono::duration<double>(now - t0).count() / opt.timeScale;
    }
    bool asleep(Clock::time_point now) const
    {
        return opt.sleepMode && sampling && now >= awakeUntil;
    }

    void wake() const
    {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite, &c, 1);
    }

    void removeLink()
    {
        if (!linkMade)
            return;
        linkMade = false;
        const QByteArray link = opt.linkPath.toLocal8Bit();
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        // Leave the path alone if someone else has put another link there since.
        if (n > 0 && QByteArray(target, n) == ptsPath.toLocal8Bit())
            ::unlink(link.constData());
    }

    void closeDevice()
    {
        if (master >= 0) {
            ::close(master);
            master = -1;
        }
        removeLink();
    }

    // Whether a client holds the slave open right now.
    bool clientPresent() const
    {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0)
            return false;
        return !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

    void queueLine(const QByteArray& line, qsizetype limit)
    {
        if (!client || out.size() > limit)
            return;
        if (opt.garbage) {
            std::uniform_int_distribution<int> count(1, 8);
            std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
            for (int n = count(rng); n > 0; --n)
                out += alphabet[pick(rng)];
        }
        out += line;
    }

    void emitSample(Clock::time_point now)
    {
        QByteArray line;
        {
            std::lock_guard lock(mutex);
            line = model.measurementLine(simNow(now));
        }
        queueLine(line, kMeasurementBacklog);
        if (opt.sleepMode) {
            awakeUntil = now + realFromSim(opt.awakeSeconds);
            while (!held.empty()) {
                QByteArray cmd = std::move(held.front());
                held.pop_front();
                handle(cmd, now);
            }
        }
    }

    void reschedule(Clock::time_point now, int newInterval)
    {
        interval = newInterval;
        sampling = interval > 0;
        if (sampling)
            nextSample = now + realFromSim(interval);
    }

    void handle(const QByteArray& line, Clock::time_point now)
    {
        if (deaf)
            return;
        SensorModel::Reply reply;
        int newInterval = 0;
        {
            std::lock_guard lock(mutex);
            reply = model.handleLine(line, simNow(now));
            newInterval = model.interval();
        }
        for (const auto& l : reply.lines)
            queueLine(l, kMaxBacklog);
        if (reply.intervalChanged)
            reschedule(now, newInterval);
        if (opt.sleepMode)
            awakeUntil = std::max(awakeUntil, now + realFromSim(opt.awakeSeconds));
    }

    void lineArrived(Clock::time_point now)
    {
        const QByteArray line = in;
        const bool overflow = inOverflow;
        in.clear();
        inOverflow = false;
        {
            std::lock_guard lock(mutex);
            commands.push_back(line);
            if (qsizetype(commands.size()) > kMaxRecorded)
                commands.pop_front();
            ++commandCount;
        }
        changed.notify_all();
        if (opt.onEvent)
            opt.onEvent();
        if (asleep(now)) {
            held.push_back(overflow ? QByteArray() : line);
            if (held.size() > kMaxHeld)
                held.pop_front();
            return;
        }
        if (overflow)
            queueLine(SensorModel::kSyntaxError, kMaxBacklog);
        else
            handle(line, now);
    }

    void consume(const char* data, ssize_t n, Clock::time_point now)
    {
        for (ssize_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\r' || c == '\n') {
                if (!in.isEmpty() || inOverflow)
                    lineArrived(now);
                continue;
            }
            in += c;
            if (in.size() > kMaxLineBytes) {
                in.remove(0, in.size() - kMaxLineBytes);
                inOverflow = true;
            }
        }
    }

    // Reads what the client sent; false when the client has gone.
    bool readInput(Clock::time_point now)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                consume(buf, n, now);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false; // EIO: the last client closed the slave
        }
    }

    // Writes as much of `out` as the pty takes; false when the client has gone.
    bool writeOutput()
    {
        while (!out.isEmpty()) {
            const ssize_t n = ::write(master, out.constData(), size_t(out.size()));
            if (n > 0) {
                out.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false;
        }
        return true;
    }

    void setClient(bool present)
    {
        if (present == client)
            return;
        {
            std::lock_guard lock(mutex);
            client = present;
        }
        if (!present) {
            out.clear();
            in.clear();
            inOverflow = false;
            return;
        }
        if (opt.endlessLine && !everConnected)
            out += QByteArray(std::max(0, opt.endlessLineBytes), 'Z');
        everConnected = true;
    }

    static void drain(int fd)
    {
        char buf[4096];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
    }

    // Milliseconds for poll() until `until`; -1 (no limit) for never.
    static int pollTimeout(Clock::time_point until)
    {
        if (until == Clock::time_point::max())
            return -1;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(Clock::duration::zero(), until - Clock::now()));
        return int(std::min<std::chrono::milliseconds::rep>(ms.count(), 24 * 3600 * 1000));
    }

    void run()
    {
        for (;;) {
            QByteArray toInject;
            bool vanishNow = false;
            {
                std::lock_guard lock(mutex);
                if (stopRequested)
                    return;
                vanishNow = vanishRequested;
                toInject.swap(injected);
            }
            Clock::time_point now = Clock::now();
            if (now >= vanishAt)
                vanishNow = true;

            setClient(clientPresent());
            if (client && !toInject.isEmpty() && out.size() + toInject.size() <= kMaxBacklog)
                out += toInject;

            if (sampling && now >= nextSample) {
                // Keep the cadence; a held Set_Interval handled in emitSample
                // may move the schedule again.
                nextSample += realFromSim(interval);
                if (nextSample <= now)
                    nextSample = now + realFromSim(interval);
                emitSample(now);
            }

            if (client && !writeOutput())
                setClient(false);
            if (vanishNow) {
                {
                    std::lock_guard lock(mutex);
                    closeDevice();
                    alive = false;
                    client = false;
                    changed.notify_all();
                }
                if (opt.onEvent)
                    opt.onEvent();
                return;
            }

            // Sleep until the next thing to do. The sensor keeps sampling
            // while nobody listens (its drift and held commands go on).
            Clock::time_point until = vanishAt;
            if (sampling)
                until = std::min(until, nextSample);
            // Looked at again shortly after an open was reported, in case
            // the client was not yet there to see.
            if (!client && (opens < 0 || now - openSeen < kOpenSettle))
                until = std::min(until, now + kNoClientNap);

            // Without a client the second descriptor is the watch on the
            // slave's opens (a negative one is ignored by poll).
            pollfd fds[2] = {{wakeRead, POLLIN, 0},
                             client ? pollfd{master, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0}
                                    : pollfd{opens, POLLIN, 0}};
            const int r = ::poll(fds, 2, pollTimeout(until));
            if (r < 0 && errno != EINTR)
                std::this_thread::sleep_for(kNoClientNap);
            if (r > 0 && (fds[0].revents & POLLIN))
                drain(wakeRead);
            if (!client && r > 0 && fds[1].revents) {
                drain(opens); // the next round looks whether the client stayed
                openSeen = Clock::now();
            }
            if (client && r > 0 && fds[1].revents) {
                if ((fds[1].revents & POLLIN) && !readInput(Clock::now()))
                    setClient(false);
                else if (fds[1].revents & (POLLHUP | POLLERR))
                    setClient(false);
            }
        }
    }
};

SensorSimulator::SensorSimulator(SimulatorOptions options)
    : d(std::make_unique<Impl>(std::move(options)))
{
}

SensorSimulator::~SensorSimulator()
{
    stop();
}

bool SensorSimulator::start(QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        if (d->master >= 0)
            ::close(d->master);
        d->master = -1;
        if (d->opens >= 0)
            ::close(d->opens);
        d->opens = -1;
        return false;
    };
    if (d->thread.joinable())
        return running();
    if (!(d->opt.timeScale > 0))
        return fail(QStringLiteral("time scale must be above 0"));

    QByteArray name;
    QString why;
    d->master = pty::openMaster(&name, &why);
    if (d->master < 0)
        return fail(why);
    d->ptsPath = QString::fromLocal8Bit(name);
    // Watched after that open, so only a client's opens are reported.
    if (d->opens < 0)
        d->opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->opens >= 0 && ::inotify_add_watch(d->opens, name.constData(), IN_OPEN) < 0) {
        ::close(d->opens);
        d->opens = -1;
    }

    if (d->wakeRead < 0) {
        int p[2];
        if (::pipe(p) != 0)
            return fail(errnoText("pipe"));
        d->wakeRead = p[0];
        d->wakeWrite = p[1];
        setNonBlockingCloexec(p[0]);
        setNonBlockingCloexec(p[1]);
    }

    if (!d->opt.linkPath.isEmpty()) {
        if (!pty::makeLink(d->opt.linkPath, name, &why))
            return fail(why);
        d->linkMade = true;
    }

    const auto now = Clock::now();
    d->out.clear();
    d->in.clear();
    d->inOverflow = false;
    d->held.clear();
    d->vanishAt = Clock::time_point::max();
    d->t0 = now;
    d->awakeUntil = now; // a sleeping sensor sleeps until its first sample
    d->reschedule(now, d->model.interval());
    if (d->opt.vanishAfterMs >= 0)
        d->vanishAt = now + std::chrono::milliseconds(d->opt.vanishAfterMs);
    {
        std::lock_guard lock(d->mutex);
        d->alive = true;
        d->stopRequested = false;
        d->vanishRequested = false;
        d->client = false;
    }
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void SensorSimulator::stop()
{
    if (!d->thread.joinable())
        return;
    {
        std::lock_guard lock(d->mutex);
        d->stopRequested = true;
        d->wake();
    }
    d->thread.join();
    std::lock_guard lock(d->mutex);
    d->closeDevice();
    d->alive = false;
    d->client = false;
    d->changed.notify_all();
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    d->wakeRead = d->wakeWrite = -1;
    if (d->opens >= 0)
        ::close(d->opens);
    d->opens = -1;
}

bool SensorSimulator::running() const
{
    std::lock_guard lock(d->mutex);
    return d->alive;
}

bool SensorSimulator::clientConnected() const
{
    std::lock_guard lock(d->mutex);
    return d->client;
}

QString SensorSimulator::devicePath() const
{
    return d->opt.linkPath.isEmpty() ? d->ptsPath : d->opt.linkPath;
}

QList<QByteArray> SensorSimulator::commandsReceived() const
{
    std::lock_guard lock(d->mutex);
    return QList<QByteArray>(d->commands.begin(), d->commands.end());
}

bool SensorSimulator::waitForCommands(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [&] { return d->commandCount >= count; });
}

void SensorSimulator::inject(const QByteArray& bytes)
{
    std::lock_guard lock(d->mutex);
    if (!d->alive)
        return;
    d->injected += bytes;
    d->wake(); // under the lock: stop() closes the pipe under it

}

void SensorSimulator::vanish()
{
    std::unique_lock lock(d->mutex);
    if (!d->alive)
        return;
    d->vanishRequested = true;
    d->wake();
    d->changed.wait(lock, [&] { return !d->alive; });
}

void SensorSimulator::setDeaf(bool deaf)
{
    d->deaf = deaf;
}

void SensorSimulator::setSolution(const SensorSolution& solution)
{
    std::lock_guard lock(d->mutex);
    d->model.setSolution(solution);
}

QList<QByteArray> SensorSimulator::property(const QByteArray& name) const
{
    std::lock_guard lock(d->mutex);
    return d->model.property(name);
}
