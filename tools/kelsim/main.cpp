// kelsim: serves a simulated oxygen optode on a pseudo-terminal. Prints the
// device path as its first line on stdout and runs until SIGINT or SIGTERM
// (or until the device vanishes when --vanish-after is given). A line
// "solution air|zero|tank|<saturation %>" on its standard input moves the
// sensor into another solution while it runs.
#include "cli/Arguments.h"
#include "cli/Duration.h"
#include "simulator/SensorSimulator.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Only onSignal sets this, and the serving and waiting loops read it. A volatile sig_atomic_t is
// the type a handler may write while the main code reads it.
volatile std::sig_atomic_t g_quit = 0;
// Written to by the signal handler and by the simulator's thread; the main
// thread sleeps on it and on standard input, so it wakes only when there is
// something to do (a signal, a command to echo, the device gone, a typed line).
int g_wake[2] = {-1, -1};

// Writes one byte into the wake pipe so that a poll in waitForWork returns. It saves and restores
// errno because it also runs inside the signal handler, and the interrupted code may still read
// errno. The write end is non-blocking, so a full pipe makes the write fail instead of stalling. A
// full pipe already holds a byte, which is enough to wake the main thread.
void wakeMain()
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &c, 1);
    errno = saved;
}

// Sets the flag and then wakes the main thread, so the flag is noticed without waiting for any
// other event.
void onSignal(int)
{
    g_quit = 1;
    wakeMain();
}

const char* const kUsage =
    "Usage: kelsim [options]\n"
    "Serves a simulated oxygen optode (model 4821) on a pseudo-terminal and\n"
    "prints the device path to open as the first line on stdout.\n"
    "\n"
    "  --interval S        sampling interval at start in seconds (default 2; 0 = none)\n"
    "  --serial N          serial number in replies and measurements (default 1234)\n"
    "  --sleep             sleep mode: commands are heard only when a sample is due\n"
    "  --time-scale X      one simulated second lasts X real seconds (default 1)\n"
    "  --garbage           random bytes before every line\n"
    "  --endless-line      start with a long run of bytes without a line end\n"
    "  --nul               a NUL byte after the temperature value of each measurement\n"
    "  --vanish-after D    close the device D after start, then exit\n"
    "  --link PATH         also serve the device through a symbolic link at PATH\n"
    "  --reappear-after D  after vanishing, come back D later at the same --link\n"
    "                      PATH (on a new pty), as a replugged adapter\n"
    "  --seed N            fixed seed for the drift and the garbage\n"
    "  --solution S        what the sensor sits in: tank (default, drifting around\n"
    "                      96 %), air (air-saturated), zero (zero-oxygen) or a\n"
    "                      saturation in % for a sample\n"
    "  --miscalibrated     the foil has drifted: readings are off until calibrated\n"
    "  --verbose           echo each received command on stderr\n"
    "  -h, --help          show this text\n"
    "  -V, --version       show the version\n"
    "\n"
    "D is a duration with a unit (500ms, 2s, 5m, 1h); a bare number is\n"
    "milliseconds. Options take their value as --opt VALUE or --opt=VALUE.\n"
    "While it runs, a line \"solution S\" on standard input moves the sensor into\n"
    "solution S (as for --solution).\n"
    "Exit codes: 0 ended by SIGINT or SIGTERM (or the device vanished as asked),\n"
    "1 the device could not be created, 2 usage error.\n";

// The foil drift --miscalibrated applies: about 6 % low in air, 4 % below zero
// in zero-oxygen water, until the calibration wizard has run.
constexpr double kDriftGain = 1.06;
constexpr double kDriftOffset = -1.0;

// Lines typed on standard input, once it is readable; false once it is closed.
bool serveInput(SensorSimulator& sim, std::string& pending)
{
    // One read takes at most 256 bytes, and a command may arrive split over several reads. Bytes
    // therefore collect in `pending` across calls, and only complete lines are acted on.
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // A read interrupted by a signal (EINTR) or with nothing to give (EAGAIN) leaves input open.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // Zero means end of file and a negative count means another error. Either way the caller sets
    // its `input` to false and stops polling stdin.
    if (n <= 0)
        return false;
    pending.append(buf, size_t(n));
    // Each pass handles the text before the first newline, then erases that text together with the
    // newline. A fragment with no newline stays for the next call: "solution air\nsol" handles one
    // line and keeps "sol".
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        // trimmed() drops surrounding whitespace, including a CR, so "  solution zero \r" becomes
        // "solution zero". Blank lines are skipped without a message.
        const QByteArray line = QByteArray(pending.data(), qsizetype(end)).trimmed();
        if (line.isEmpty())
            continue;
        // Only a line starting "solution " is parsed, and mid(9) skips those 9 bytes, so "solution
        // 80" hands "80" to SensorSolution::parse. Any other line, or a value parse rejects, is
        // reported on stderr and ignored.
        const std::optional<SensorSolution> solution =
            line.startsWith("solution ") ? SensorSolution::parse(line.mid(9)) : std::nullopt;
        if (!solution) {
            std::fprintf(stderr, "kelsim: not understood: %s (try \"solution air\")\n", line.constData());
            continue;
        }
        // The change reaches the running simulator at once. The confirmation uses the parsed
        // solution's own name.
        sim.setSolution(*solution);
        std::fprintf(stderr, "kelsim: sensor now in solution %s\n", solution->name().constData());
    }
    // A line longer than any command is noise: drop it rather than grow.
    if (pending.size() > 4096)
        pending.clear();
    return true;
}

// Sleeps until the wake pipe or standard input (while `input`) has
// something, or `timeoutMs` (-1: no limit) passes. True when stdin is readable.
bool waitForWork(bool input, int timeoutMs)
{
    // Slot 0 is the wake pipe. Slot 1 is stdin, or -1 once input has closed; poll ignores a
    // negative descriptor, so after end of file only the pipe or the timeout can wake it.
    pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {input ? STDIN_FILENO : -1, POLLIN, 0}};
    // A timeout (0) or a failure such as EINTR returns false, and the caller's loop then rechecks
    // its conditions.
    if (::poll(fds, 2, timeoutMs) <= 0)
        return false;
    char buf[64];
    // Drains every wake byte. The read end is non-blocking, so the loop ends on an empty pipe
    // instead of blocking. Several wakes merged into one pass are enough, because each pass
    // re-examines all the state.
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
    // Any revents on stdin counts as readable, including POLLHUP at end of file, so serveInput's
    // read sees the end and reports it.
    return fds[1].revents != 0;
}

// Serves standard input and echoes commands until a signal or the device vanished.
void serve(SensorSimulator& sim, bool verbose, bool& input, std::string& pending)
{
    // Index of the first command not yet echoed. commandsReceived returns every command oldest
    // first, so each wake prints only the new tail, once each and in order.
    qsizetype echoed = 0;
    // Waits with no timeout. The simulator's onEvent, the signal handler or typed input wakes it,
    // and then the quit flag and running() are checked again.
    while (!g_quit && sim.running()) {
        // At end of file serveInput returns false, and the result is written back through the
        // reference. Later waits then leave stdin out, and a second serve() after a replug starts
        // from the same state.
        if (waitForWork(input, -1))
            input = serveInput(sim, pending);
        if (verbose) {
            const auto commands = sim.commandsReceived();
            for (; echoed < commands.size(); ++echoed)
                std::fprintf(stderr, "kelsim: received %s\n", commands[echoed].constData());
        }
    }
}

// Returns the usage exit code 2, so callers can return its result directly.
int usageError(const QString& message)
{
    // One line and where to read more: the whole usage would bury the reason.
    std::fprintf(stderr, "kelsim: %s\nTry 'kelsim --help' for more information.\n",
                 message.toLocal8Bit().constData());
    return 2;
}

// Accepts only text that QString::toLong reads as a whole number within [min, max]. `out` is
// written only on success, so a rejected value leaves the caller's variable as it was.
bool toLong(const QString& text, long min, long max, long* out)
{
    bool ok = false;
    const long v = text.toLong(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

// Checks every option before touching any resource. It then sets up the wake pipe and the signal
// handlers, starts the simulator and prints its path. It serves until a signal arrives or the
// device vanishes, and can bring the device back once.
int main(int argc, char** argv)
{
    SimulatorOptions opt;
    bool verbose = false;
    long reappearAfterMs = -1;

    cli::CommandLine parser;
    // An option with no value name is a flag. One with a value name ("S", "N", "D", "PATH", "X")
    // takes a value.
    const QCommandLineOption help({"h", "help"}, {}), version({"V", "version"}, {});
    const QCommandLineOption sleep("sleep", {}), garbage("garbage", {}), endless("endless-line", {}),
        nul("nul", {}), miscalibrated("miscalibrated", {}), verboseOption("verbose", {});
    const QCommandLineOption solution("solution", {}, "S"), interval("interval", {}, "S"),
        serial("serial", {}, "N"), timeScale("time-scale", {}, "X"), vanishAfter("vanish-after", {}, "D"),
        link("link", {}, "PATH"), reappearAfter("reappear-after", {}, "D"), seed("seed", {}, "N");
    parser.addOptions({help, version, sleep, garbage, endless, nul, miscalibrated, verboseOption, solution,
                       interval, serial, timeScale, vanishAfter, link, reappearAfter, seed});
    if (!parser.parseWords(cli::argumentWords(argc - 1, argv + 1)))
        return usageError(parser.errorText());
    // Any word that is not an option is a usage error, shown through cli::shown.
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected word %1").arg(cli::shown(parser.positionalArguments().first())));
    // Help and version are looked at only after parsing succeeded, so a malformed command line
    // still fails even with --help.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kelsim %s\n", KEL_VERSION);
        return 0;
    }
    opt.sleepMode = parser.isSet(sleep);
    opt.garbage = parser.isSet(garbage);
    opt.endlessLine = parser.isSet(endless);
    opt.nulInLine = parser.isSet(nul);
    verbose = parser.isSet(verboseOption);
    if (parser.isSet(miscalibrated)) {
        opt.foilDriftGain = kDriftGain;
        opt.foilDriftOffset = kDriftOffset;
    }
    long n = 0;
    if (parser.isSet(solution)) {
        const auto s = SensorSolution::parse(parser.bytes(solution));
        if (!s)
            return usageError(QStringLiteral("--solution needs air, zero, tank or a saturation from 0 to 500"));
        opt.solution = *s;
    }
    if (parser.isSet(interval)) {
        // 0 to 32767 inclusive; 0 means no sampling at start.
        if (!toLong(parser.text(interval), 0, 32767, &n))
            return usageError(QStringLiteral("--interval needs seconds from 0 to 32767"));
        opt.intervalSeconds = int(n);
    }
    if (parser.isSet(serial)) {
        const QByteArray value = parser.bytes(serial);
        // The serial is copied into every reply and measurement line, so an empty value and any
        // tab, CR or LF are refused. Anything else is taken as given, digits or not.
        if (value.isEmpty() || value.contains('\t') || value.contains('\r') || value.contains('\n'))
            return usageError(QStringLiteral("--serial needs a number"));
        opt.serial = value;
    }
    if (parser.isSet(timeScale)) {
        bool ok = false;
        // QLocale::c() reads a dot as the decimal separator whatever the user's locale. !(x > 0)
        // also refuses NaN, since every comparison with NaN is false.
        const double x = QLocale::c().toDouble(parser.text(timeScale), &ok);
        if (!ok || !(x > 0) || x > 1e6)
            return usageError(QStringLiteral("--time-scale needs a number above 0"));
        opt.timeScale = x;
    }
    if (parser.isSet(vanishAfter)) {
        // Accepts 1 ms up to 2^30 ms (1073741824 ms, about 12.4 days). That fits in int, so the
        // cast below keeps the value.
        const auto ms = cli::parseDuration(parser.bytes(vanishAfter), 1, 1L << 30);
        if (!ms)
            return usageError(QStringLiteral("--vanish-after needs a duration (500ms, 2s; a bare number is ms)"));
        opt.vanishAfterMs = int(*ms);
    }
    if (parser.isSet(link)) {
        if (parser.bytes(link).isEmpty())
            return usageError(QStringLiteral("--link needs a path"));
        // decodeName turns the raw bytes into a path in the file system's encoding.
        opt.linkPath = QFile::decodeName(parser.bytes(link));
    }
    if (parser.isSet(reappearAfter)) {
        const auto ms = cli::parseDuration(parser.bytes(reappearAfter), 1, 1L << 30);
        if (!ms)
            return usageError(QStringLiteral("--reappear-after needs a duration (500ms, 2s; a bare number is ms)"));
        // -1 stays the marker for "not asked", because any parsed duration is at least 1.
        reappearAfterMs = long(*ms);
    }
    if (parser.isSet(seed)) {
        if (!toLong(parser.text(seed), 1, 0x7fffffffL, &n))
            return usageError(QStringLiteral("--seed needs a number from 1"));
        opt.seed = unsigned(n);
    }

    // Checked after all options are read, so their order does not matter. Coming back needs a
    // stable name (the link) and a first disappearance to come back from.
    if (reappearAfterMs >= 0 && (opt.linkPath.isEmpty() || opt.vanishAfterMs < 0))
        return usageError(QStringLiteral("--reappear-after needs --link and --vanish-after"));

    // The pipe must exist before the handlers and the simulator are set up, since both write to it
    // through wakeMain.
    if (::pipe(g_wake) != 0) {
        std::fprintf(stderr, "kelsim: cannot start: %s\n", std::strerror(errno));
        return 1;
    }
    // Both ends are non-blocking. wakeMain never stalls in the signal handler or the simulator's
    // thread on a full pipe, and the drain loop in waitForWork ends on an empty one.
    for (const int fd : g_wake)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The simulator's thread calls this on its events, so serve() reacts to new commands and to
    // the device vanishing without a timer.
    opt.onEvent = wakeMain;
    // sa_flags stays zero, so SA_RESTART is not set and a blocked poll returns with EINTR. The
    // handler also writes to the pipe.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    SensorSimulator sim(opt);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "kelsim: cannot create the device: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The path goes out first and is flushed at once. A script reading stdout through a pipe would
    // otherwise wait on a buffer that is not yet full.
    std::printf("%s\n", sim.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    // These live outside serve() so that a closed stdin or a half-typed line carries over from the
    // first device to the replugged one.
    bool input = true;
    std::string pending;
    serve(sim, verbose, input, pending);
    // Leaving serve() without the quit flag means the simulator stopped by itself, as
    // --vanish-after makes it do.
    if (!sim.running() && !g_quit)
        std::fprintf(stderr, "kelsim: device vanished\n");
    sim.stop();
    if (reappearAfterMs < 0 || g_quit)
        return 0;

    // The replugged adapter: the same name, a new device, no further vanishing.
    const auto back = std::chrono::steady_clock::now() + std::chrono::milliseconds(reappearAfterMs);
    // Leaves stdin out and recomputes the remaining time on each pass, so an early wake neither
    // shortens nor lengthens the pause. ceil rounds up, so 0.4 ms left waits 1 ms instead of 0,
    // which would spin.
    for (auto now = std::chrono::steady_clock::now(); now < back && !g_quit; now = std::chrono::steady_clock::now())
        waitForWork(false, int(std::chrono::ceil<std::chrono::milliseconds>(back - now).count()));
    if (g_quit)
        return 0;
    // The copy keeps every option, including --link, so the new pty appears under the same path.
    // vanishAfterMs = -1 keeps the second device up.
    SimulatorOptions again = opt;
    again.vanishAfterMs = -1;
    SensorSimulator replugged(again);
    if (!replugged.start(&error)) {
        std::fprintf(stderr, "kelsim: cannot create the device again: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "kelsim: device back\n");
    // The second device is served with the same input state and echo setting until a signal
    // arrives or it stops. The exit code is 0 either way.
    serve(replugged, verbose, input, pending);
    replugged.stop();
    return 0;
}
