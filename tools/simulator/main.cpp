// kelsim: serves a simulated oxygen optode on a pseudo-terminal. Prints the
// device path as its first line on stdout and runs until SIGINT or SIGTERM
// (or until the device vanishes when --vanish-after is given). A line
// "solution air|zero|tank|<saturation %>" on its standard input moves the
// sensor into another solution while it runs.
#include "tools/simulator/SensorSimulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

// onSignal sets this, and every loop in main checks it. Each loop sleeps at most 50 ms between
// checks, so a signal is noticed within about that time.
volatile std::sig_atomic_t g_quit = 0;

// Only sets the flag; the main loops see it on their next pass.
void onSignal(int)
{
    g_quit = 1;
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
    "  --vanish-after MS   close the device MS milliseconds after start, then exit\n"
    "  --link PATH         also serve the device through a symbolic link at PATH\n"
    "  --reappear-after MS after vanishing, come back MS milliseconds later at the\n"
    "                      same --link PATH (on a new pty), as a replugged adapter\n"
    "  --seed N            fixed seed for the drift and the garbage\n"
    "  --solution S        what the sensor sits in: tank (default, drifting around\n"
    "                      96 %), air (air-saturated), zero (zero-oxygen) or a\n"
    "                      saturation in % for a sample\n"
    "  --miscalibrated     the foil has drifted: readings are off until calibrated\n"
    "  --verbose           echo each received command on stderr\n"
    "  --help              show this text\n"
    "\n"
    "While it runs, a line \"solution S\" on standard input moves the sensor into\n"
    "solution S (as for --solution).\n";

// The foil drift --miscalibrated applies: about 6 % low in air, 4 % below zero
// in zero-oxygen water, until the calibration wizard has run.
constexpr double kDriftGain = 1.06;
constexpr double kDriftOffset = -1.0;

// Lines typed on standard input; false once it is closed.
bool serveInput(SensorSimulator& sim, std::string& pending, int timeoutMs)
{
    // Waits up to timeoutMs for stdin. If there is nothing to read or poll fails, input stays open
    // and the function returns true, so the caller's loop simply goes round again.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buf[256];
    // One read of at most 256 bytes, so a command split over several reads collects in `pending`.
    // End of file (0) or an error returns false, and the caller then stops reading stdin.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0)
        return false;
    pending.append(buf, size_t(n));
    // Each pass takes the text before the first newline and then erases it together with the
    // newline. A fragment with no newline waits for more: "solution air\nsol" handles one line and
    // keeps "sol".
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        // trimmed() strips surrounding whitespace, a trailing CR included.
        const QByteArray line = QByteArray(pending.data(), qsizetype(end)).trimmed();
        if (line.isEmpty())
            continue;
        // mid(9) skips the 9 bytes of "solution ", so "solution 80" passes "80" to parse. Other
        // lines and rejected values are reported on stderr and ignored.
        const std::optional<SensorSolution> solution =
            line.startsWith("solution ") ? SensorSolution::parse(line.mid(9)) : std::nullopt;
        if (!solution) {
            std::fprintf(stderr, "kelsim: not understood: %s (try \"solution air\")\n", line.constData());
            continue;
        }
        sim.setSolution(*solution);
        std::fprintf(stderr, "kelsim: sensor now in solution %s\n", solution->name().constData());
    }
    // A line longer than any command is noise: drop it rather than grow.
    if (pending.size() > 4096)
        pending.clear();
    return true;
}

// Prints the message, then the offending word after a space when `arg` is given, then a blank line
// and the whole usage text. It returns the exit code 2.
int usageError(const char* message, const char* arg)
{
    std::fprintf(stderr, "kelsim: %s%s%s\n\n%s", message, arg ? " " : "", arg ? arg : "", kUsage);
    return 2;
}

// Parses the whole string as a decimal number. strtol must consume at least one character and stop
// on the terminating NUL, errno must show no range error, and the value must lie in [min, max].
// "12x", "" and out-of-range values fail, and `out` is written only on success.
bool toLong(const char* text, long min, long max, long* out)
{
    char* end = nullptr;
    // strtol only sets errno on error, so errno is cleared first to tell a range error from a
    // leftover value.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < min || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

// Reads the options by hand, then starts the simulator and prints its path. It loops in 50 ms
// steps, reading stdin and echoing commands, until a signal arrives or the device vanishes, with
// an optional single reappearance.
int main(int argc, char** argv)
{
    SimulatorOptions opt;
    bool verbose = false;
    long reappearAfterMs = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The next word, if any, is the candidate value. A valued option consumes it with ++i only
        // after checking it, and a missing value fails like a bad one.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() { return value != nullptr; };
        long n = 0;
        // Help returns at once, so options after it are never checked.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--sleep") {
            opt.sleepMode = true;
        } else if (a == "--garbage") {
            opt.garbage = true;
        } else if (a == "--endless-line") {
            opt.endlessLine = true;
        } else if (a == "--nul") {
            opt.nulInLine = true;
        } else if (a == "--miscalibrated") {
            opt.foilDriftGain = kDriftGain;
            opt.foilDriftOffset = kDriftOffset;
        } else if (a == "--solution") {
            const auto solution = needValue() ? SensorSolution::parse(value) : std::nullopt;
            if (!solution)
                return usageError("--solution needs air, zero, tank or a saturation from 0 to 500", nullptr);
            opt.solution = *solution;
            ++i;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--interval") {
            // 0 to 32767 seconds; 0 means no sampling.
            if (!needValue() || !toLong(value, 0, 32767, &n))
                return usageError("--interval needs seconds from 0 to 32767", nullptr);
            opt.intervalSeconds = int(n);
            ++i;
        } else if (a == "--serial") {
            // An empty serial, or one holding a tab, CR or LF, is refused, because it goes into
            // every reply and measurement line.
            if (!needValue() || !*value || std::strpbrk(value, "\t\r\n"))
                return usageError("--serial needs a number", nullptr);
            opt.serial = value;
            ++i;
        } else if (a == "--time-scale") {
            char* end = nullptr;
            // strtod must consume the whole word. !(x > 0) also refuses NaN, because every
            // comparison with NaN is false.
            const double x = needValue() ? std::strtod(value, &end) : 0.0;
            if (!needValue() || end == value || *end || !(x > 0) || x > 1e6)
                return usageError("--time-scale needs a number above 0", nullptr);
            opt.timeScale = x;
            ++i;
        } else if (a == "--vanish-after") {
            if (!needValue() || !toLong(value, 0, 1L << 30, &n))
                return usageError("--vanish-after needs milliseconds", nullptr);
            opt.vanishAfterMs = int(n);
            ++i;
        } else if (a == "--link") {
            if (!needValue() || !*value)
                return usageError("--link needs a path", nullptr);
            opt.linkPath = QString::fromLocal8Bit(value);
            ++i;
        } else if (a == "--reappear-after") {
            // toLong writes straight into reappearAfterMs, which stays -1 unless this option is
            // given.
            if (!needValue() || !toLong(value, 0, 1L << 30, &reappearAfterMs))
                return usageError("--reappear-after needs milliseconds", nullptr);
            ++i;
        } else if (a == "--seed") {
            if (!needValue() || !toLong(value, 1, 0x7fffffffL, &n))
                return usageError("--seed needs a number from 1", nullptr);
            opt.seed = unsigned(n);
            ++i;
        } else {
            return usageError("unknown option", argv[i]);
        }
    }

    // Checked after the loop, so option order does not matter. Coming back needs a stable --link
    // path and a --vanish-after to come back from.
    if (reappearAfterMs >= 0 && (opt.linkPath.isEmpty() || opt.vanishAfterMs < 0))
        return usageError("--reappear-after needs --link and --vanish-after", nullptr);

    // The handlers are installed before the simulator starts, so a signal during start-up still
    // ends the program with 0.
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
    // The path goes first on stdout and is flushed at once. A script reading through a pipe would
    // otherwise wait on the buffer.
    std::printf("%s\n", sim.devicePath().toLocal8Bit().constData());
    std::fflush(stdout);

    // Index of the first command not yet echoed. Each pass prints only the commands from there on.
    qsizetype echoed = 0;
    bool input = true;
    std::string pending;
    // Each pass spends up to 50 ms waiting on stdin, or sleeps 50 ms once stdin has closed. The
    // flag, the device and the command list are thus checked about 20 times a second.
    while (!g_quit && sim.running()) {
        if (input)
            input = serveInput(sim, pending, 50);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (verbose) {
            const auto commands = sim.commandsReceived();
            for (; echoed < commands.size(); ++echoed)
                std::fprintf(stderr, "kelsim: received %s\n", commands[echoed].constData());
        }
    }
    // Ending without the quit flag means the simulator stopped by itself.
    if (!sim.running() && !g_quit)
        std::fprintf(stderr, "kelsim: device vanished\n");
    sim.stop();
    if (reappearAfterMs < 0 || g_quit)
        return 0;

    // The replugged adapter: the same name, a new device, no further vanishing.
    for (long waited = 0; waited < reappearAfterMs && !g_quit; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (g_quit)
        return 0;
    // Same options, so the device returns under the same --link path. vanishAfterMs -1 stops it
    // from vanishing again.
    SimulatorOptions again = opt;
    again.vanishAfterMs = -1;
    SensorSimulator back(again);
    if (!back.start(&error)) {
        std::fprintf(stderr, "kelsim: cannot create the device again: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "kelsim: device back\n");
    // From here only a signal or the device stopping is watched; stdin and the verbose echo are no
    // longer served.
    while (!g_quit && back.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    back.stop();
    return 0;
}
