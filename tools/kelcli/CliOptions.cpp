#include "tools/kelcli/CliOptions.h"

#include <cmath>
#include <limits>

namespace kelcli {
namespace {

constexpr int kMaxWaitMs = std::numeric_limits<int>::max();
// A single timer carries the whole run; its interval is an int of ms.
constexpr double kMaxSeconds = std::numeric_limits<int>::max() / 1000.0;
// The contact display counts whole seconds; a day is more than any sensor sleeps.
constexpr int kMaxContactTimeoutS = 86400;

bool parseNonNegativeInt(const QByteArray& word, int max, int& out)
{
    bool ok = false;
    const qlonglong v = word.toLongLong(&ok);
    if (!ok || v < 0 || v > max)
        return false;
    out = int(v);
    return true;
}

QString text(const QByteArray& word) { return QString::fromLocal8Bit(word); }

}  // namespace

const char* usageText()
{
    return "usage: kelcli ports\n"
           "       kelcli (--port DEV | --simulate) contact [--timeout S]\n"
           "       kelcli (--port DEV | --simulate) send [--wait MS] LINE...\n"
           "       kelcli (--port DEV | --simulate) monitor [--seconds S] [--log FILE] [--reconnect]\n"
           "       kelcli (--port DEV | --simulate) set-interval [--wait MS] N\n"
           "       kelcli plot LOG --out FILE [...]   (LOG - reads standard input)\n"
           "       kelcli --help\n"
           "\n"
           "DEV is a device path (/dev/ttyUSB0) or a port number as `kelcli ports`\n"
           "lists it (3 or COM3). --simulate starts the built-in simulated sensor.\n"
           "Events go to stdout as JSON, one object per line; messages go to stderr.\n"
           "send waits MS milliseconds for replies (default 1000); monitor runs S\n"
           "seconds (default: until interrupted) and appends each reading to FILE;\n"
           "with --reconnect a device that goes away is looked for every second and\n"
           "monitoring goes on when it is back.\n"
           "contact gives up after S seconds (default 140) without the sensor's reply.\n"
           "Exit codes: 0 success, 1 device error, 2 usage error, 3 no contact.\n";
}

int portNumberOf(const QByteArray& dev)
{
    QByteArray digits = dev;
    if (digits.size() > 3 && digits.left(3).toUpper() == "COM")
        digits = digits.mid(3);
    if (digits.isEmpty())
        return 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

ParseResult parseArguments(const QList<QByteArray>& words)
{
    ParseResult r;
    Options& o = r.options;
    qsizetype i = 0;
    const qsizetype n = words.size();
    auto fail = [&r](const QString& message) {
        r.error = message;
        return r;
    };

    // Global options come before the command word.
    bool portGiven = false;
    for (; i < n && words[i].startsWith('-'); ++i) {
        const QByteArray& w = words[i];
        if (w == "--help" || w == "-h") {
            o.command = Command::Help;
            return r;
        }
        if (w == "--port") {
            if (portGiven || o.simulate)
                return fail(QStringLiteral("give --port or --simulate once"));
            if (i + 1 >= n || words[i + 1].isEmpty())
                return fail(QStringLiteral("--port needs a device path or a port number"));
            o.port = words[++i];
            portGiven = true;
        } else if (w == "--simulate") {
            if (portGiven || o.simulate)
                return fail(QStringLiteral("give --port or --simulate once"));
            o.simulate = true;
        } else {
            return fail(QStringLiteral("unknown option %1").arg(text(w)));
        }
    }
    if (i >= n)
        return fail(QStringLiteral("no command given"));

    const QByteArray command = words[i++];
    if (command == "ports") {
        o.command = Command::Ports;
    } else if (command == "contact") {
        o.command = Command::Contact;
    } else if (command == "send") {
        o.command = Command::Send;
    } else if (command == "monitor") {
        o.command = Command::Monitor;
    } else if (command == "set-interval") {
        o.command = Command::SetInterval;
    } else if (command == "plot") {
        return fail(QStringLiteral("plot must be the first word"));
    } else {
        return fail(QStringLiteral("unknown command %1").arg(text(command)));
    }

    if (o.command != Command::Ports && !portGiven && !o.simulate)
        return fail(QStringLiteral("%1 needs --port DEV or --simulate").arg(text(command)));

    bool intervalGiven = false;
    bool endOfOptions = false;
    for (; i < n; ++i) {
        const QByteArray& w = words[i];
        const bool option = !endOfOptions && w.startsWith("--");
        if (option && (w == "--help")) {
            o.command = Command::Help;
            return r;
        }
        switch (o.command) {
        case Command::Contact:
            if (option && w == "--timeout" && o.contactTimeoutS == 0) {
                if (i + 1 >= n || !parseNonNegativeInt(words[i + 1], kMaxContactTimeoutS, o.contactTimeoutS)
                    || o.contactTimeoutS == 0)
                    return fail(QStringLiteral("--timeout needs a number of seconds from 1 to %1")
                                    .arg(kMaxContactTimeoutS));
                ++i;
            } else {
                return fail(QStringLiteral("unexpected word %1 for contact").arg(text(w)));
            }
            break;
        case Command::Send:
            if (option && w == "--") {
                endOfOptions = true;
            } else if (option && w == "--wait" && o.lines.isEmpty()) {
                if (i + 1 >= n || !parseNonNegativeInt(words[i + 1], kMaxWaitMs, o.waitMs))
                    return fail(QStringLiteral("--wait needs a number of milliseconds"));
                ++i;
            } else if (option && o.lines.isEmpty()) {
                return fail(QStringLiteral("unknown option %1 for send").arg(text(w)));
            } else {
                // One command per word: a line end inside it would make two.
                if (w.contains('\r') || w.contains('\n'))
                    return fail(QStringLiteral("a LINE must not hold a line break"));
                o.lines.append(w);
            }
            break;
        case Command::Monitor:
            if (option && w == "--seconds") {
                bool ok = false;
                const double s = i + 1 < n ? words[i + 1].toDouble(&ok) : 0.0;
                if (!ok || !std::isfinite(s) || s < 0 || s > kMaxSeconds)
                    return fail(QStringLiteral("--seconds needs a number of seconds (at most %1)")
                                    .arg(qint64(kMaxSeconds)));
                o.secondsMs = qint64(std::llround(s * 1000.0));
                ++i;
            } else if (option && w == "--reconnect") {
                o.reconnect = true;
            } else if (option && w == "--log") {
                if (i + 1 >= n || words[i + 1].isEmpty())
                    return fail(QStringLiteral("--log needs a file name"));
                o.logFile = words[++i];
            } else {
                return fail(QStringLiteral("unexpected word %1 for monitor").arg(text(w)));
            }
            break;
        case Command::SetInterval:
            if (option && w == "--wait") {
                if (i + 1 >= n || !parseNonNegativeInt(words[i + 1], kMaxWaitMs, o.waitMs))
                    return fail(QStringLiteral("--wait needs a number of milliseconds"));
                ++i;
            } else if (!intervalGiven && !option) {
                // The interval is a signed 16-bit number of seconds; a negative
                // one means nothing to the sensor.
                if (!parseNonNegativeInt(w, 32767, o.interval))
                    return fail(QStringLiteral("N must be a number of seconds from 0 to 32767"));
                intervalGiven = true;
            } else {
                return fail(QStringLiteral("unexpected word %1 for set-interval").arg(text(w)));
            }
            break;
        default:
            return fail(QStringLiteral("unexpected word %1 after %2").arg(text(w), text(command)));
        }
    }

    if (o.command == Command::Send && o.lines.isEmpty())
        return fail(QStringLiteral("send needs at least one LINE"));
    if (o.command == Command::SetInterval && !intervalGiven)
        return fail(QStringLiteral("set-interval needs N"));
    return r;
}

}  // namespace kelcli
