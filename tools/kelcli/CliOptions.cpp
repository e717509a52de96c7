#include "tools/kelcli/CliOptions.h"

#include "tools/kelcli/CliHelp.h"

#include "publish/BrokerUrl.h"
#include "publish/Topics.h"

#include "control/calibration/CPropertyCatalogue.h"
#include "control/link/PortTable.h"
#include "cli/Arguments.h"
#include "cli/Duration.h"
#include "tools/kelcli/ExportOptions.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace kelcli {
namespace {

// The port table numbers at most 19 devices, and a handful of simulated
// sensors is all a demonstration or a benchmark needs.
constexpr int kMaxSimulated = 16;

// A single timer carries a whole wait; its interval is an int of ms.
constexpr qint64 kMaxTimerMs = std::numeric_limits<int>::max();
// The contact display counts whole seconds; a day is more than any sensor sleeps.
constexpr qint64 kMaxContactTimeoutMs = 86400 * 1000LL;

// Words keep their bytes through the parser (see cli/Arguments.h).
using cli::fromBytes;
using cli::shown;
using cli::toBytes;

// Options and the commands they belong to; the first five go with every command.
struct OptionInfo {
    const char* name;
    const char* commands;  // space-separated; empty: every command
};
const OptionInfo kOptionUse[] = {
    {"help", ""},           {"version", ""},           {"port", ""},
    {"simulate", ""},       {"format", ""},            {"timeout", "contact"},
    {"wait", "send set-interval get set backup restore"}, {"seconds", "monitor"},
    {"log", "monitor"},     {"csv", "monitor"},        {"reconnect", "monitor"},
    {"log-dir", "monitor"}, {"csv-dir", "monitor"},
    {"mqtt", "monitor"},    {"mqtt-ca", "monitor"},    {"mqtt-credentials", "monitor"},
    {"site", "monitor"},
    {"all", "ports"},       {"json", "get"},           {"output", "export"},
    {"salinity", "export"}, {"sensor-salinity", "export"}, {"pressure", "export"},
    {"force", "restore"},
};

}  // namespace

ParseResult parseArguments(const QList<QByteArray>& words)
{
    ParseResult r;
    Options& o = r.options;
    auto fail = [&r](const QString& message) {
        r.error = message;
        return r;
    };

    cli::CommandLine parser;
    const QCommandLineOption help({"h", "help"}, {});
    const QCommandLineOption version({"V", "version"}, {});
    const QCommandLineOption port("port", {}, "DEV");
    const QCommandLineOption simulate("simulate", {});
    const QCommandLineOption format("format", {}, "FORMAT");
    const QCommandLineOption timeout("timeout", {}, "DURATION");
    const QCommandLineOption wait("wait", {}, "DURATION");
    const QCommandLineOption seconds("seconds", {}, "DURATION");
    const QCommandLineOption log("log", {}, "FILE");
    const QCommandLineOption csv("csv", {}, "FILE");
    const QCommandLineOption logDir("log-dir", {}, "DIR");
    const QCommandLineOption csvDir("csv-dir", {}, "DIR");
    const QCommandLineOption reconnect("reconnect", {});
    const QCommandLineOption mqtt("mqtt", {}, "URL");
    const QCommandLineOption mqttCa("mqtt-ca", {}, "FILE");
    const QCommandLineOption mqttCredentials("mqtt-credentials", {}, "FILE");
    const QCommandLineOption site("site", {}, "NAME");
    const QCommandLineOption all("all", {});
    const QCommandLineOption json("json", {});
    const QCommandLineOption output({"o", "output"}, {}, "FILE");
    const QCommandLineOption force("force", {});
    const QCommandLineOption salinity("salinity", {}, "PSU");
    const QCommandLineOption sensorSalinity("sensor-salinity", {}, "PSU");
    const QCommandLineOption pressure("pressure", {}, "DBAR");
    parser.addOptions({help, version, port, simulate, format, timeout, wait, seconds, log, csv, logDir, csvDir,
                       reconnect, mqtt, mqttCa, mqttCredentials, site, all, json, output, force,
                       salinity, sensorSalinity, pressure});

    // --simulate alone is one sensor, --simulate=N several: the parser knows
    // an option with a value or one without, so the count is taken here.
    QStringList args{QStringLiteral("kelcli")};
    QByteArray simulateCount;
    bool lines = false;
    for (const QByteArray& w : words) {
        lines = lines || w == "--";
        if (!lines && (w.startsWith("--simulate=") || w.startsWith("-simulate="))) {
            simulateCount = w.mid(w.indexOf('=') + 1);
            args.append(QStringLiteral("--simulate"));
            continue;
        }
        args.append(fromBytes(w));
    }
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QStringList known;
            for (const OptionInfo& info : kOptionUse)
                known.append(QString::fromLatin1(info.name));
            const QString guess = closestMatch(unknown.first(), known);
            const QString dashes = unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
            return fail(QStringLiteral("unknown option %1%2%3")
                            .arg(dashes, shown(unknown.first()),
                                 guess.isEmpty() ? QString() : QStringLiteral("; did you mean --%1?").arg(guess)));
        }
        return fail(shown(parser.errorText()));
    }

    QStringList positional = parser.positionalArguments();
    const QByteArray command = positional.isEmpty() ? QByteArray() : toBytes(positional.takeFirst());

    if (parser.isSet(help)) {
        o.command = Command::Help;
        if (command == "help" && !positional.isEmpty())
            o.helpTopic = toBytes(positional.first());
        else if (command != "help")
            o.helpTopic = command;
        if (!o.helpTopic.isEmpty() && !isCommand(o.helpTopic))
            return fail(QStringLiteral("unknown command %1").arg(shown(fromBytes(o.helpTopic))));
        return r;
    }
    if (parser.isSet(version)) {
        o.command = Command::Version;
        return r;
    }
    if (command.isEmpty())
        return fail(QStringLiteral("no command given"));
    if (command == "help") {
        o.command = Command::Help;
        if (positional.size() > 1)
            return fail(QStringLiteral("help takes at most one COMMAND"));
        o.helpTopic = positional.isEmpty() ? QByteArray() : toBytes(positional.first());
        if (!o.helpTopic.isEmpty() && !isCommand(o.helpTopic))
            return fail(QStringLiteral("unknown command %1").arg(shown(fromBytes(o.helpTopic))));
        return r;
    }

    static const std::pair<const char*, Command> kKnown[] = {
        {"ports", Command::Ports},   {"contact", Command::Contact},         {"send", Command::Send},
        {"monitor", Command::Monitor}, {"set-interval", Command::SetInterval}, {"get", Command::Get},
        {"set", Command::Set},         {"backup", Command::Backup},           {"restore", Command::Restore},
        {"export", Command::Export},
    };
    for (const auto& [name, value] : kKnown) {
        if (command == name)
            o.command = value;
    }
    if (command == "plot")
        return fail(QStringLiteral("plot must be the first word"));
    if (o.command == Command::None) {
        const QString guess = closestMatch(fromBytes(command), commandNames());
        return fail(QStringLiteral("unknown command %1%2")
                        .arg(shown(fromBytes(command)),
                             guess.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(guess)));
    }

    // Each option belongs to the commands it means something for.
    for (const QString& name : parser.optionNames()) {
        for (const OptionInfo& info : kOptionUse) {
            const QString full = name == "h" ? QStringLiteral("help")
                : name == "V"                ? QStringLiteral("version")
                : name == "o"                ? QStringLiteral("output")
                                             : name;
            if (full != QLatin1String(info.name) || *info.commands == '\0')
                continue;
            if (!QByteArray(info.commands).split(' ').contains(command))
                return fail(QStringLiteral("--%1 does not go with %2").arg(full, QString::fromLatin1(command)));
        }
    }

    if (parser.isSet(port) && parser.isSet(simulate))
        return fail(QStringLiteral("give --port or --simulate, not both"));
    for (const QString& value : parser.values(port)) {
        const QByteArray dev = toBytes(value);
        if (dev.isEmpty())
            return fail(QStringLiteral("--port needs a device path or a port number"));
        if (o.ports.contains(dev))
            return fail(QStringLiteral("--port %1 is given twice").arg(shown(value)));
        o.ports.append(dev);
    }
    o.port = o.ports.value(0);
    o.simulate = parser.isSet(simulate);
    if (o.simulate) {
        o.simulateCount = 1;
        if (!simulateCount.isNull()) {
            bool ok = false;
            o.simulateCount = simulateCount.toInt(&ok);
            if (!ok || o.simulateCount < 1 || o.simulateCount > kMaxSimulated)
                return fail(QStringLiteral("--simulate=N needs a number of sensors from 1 to %1").arg(kMaxSimulated));
        }
    }
    if (sensorCount(o) > 1 && o.command != Command::Monitor)
        return fail(QStringLiteral("%1 talks to one sensor; several go with monitor only")
                        .arg(QString::fromLatin1(command)));
    if (o.ports.size() > PortTable::kMaxPort)
        return fail(QStringLiteral("monitor watches at most %1 ports").arg(PortTable::kMaxPort));
    if (parser.isSet(format) && o.command != Command::Export) {
        const QString f = parser.value(format);
        if (f == "text")
            o.format = Format::Text;
        else if (f != "json")
            return fail(QStringLiteral("--format needs json or text"));
    }

    auto duration = [&](const QCommandLineOption& option, qint64 bareUnitMs, qint64 maxMs, qint64& out) {
        if (!parser.isSet(option))
            return true;
        const std::optional<qint64> ms = cli::parseDuration(toBytes(parser.value(option)), bareUnitMs, maxMs);
        if (!ms)
            return false;
        out = *ms;
        return true;
    };
    qint64 waitMs = o.waitMs;
    if (!duration(wait, 1, kMaxTimerMs, waitMs))
        return fail(QStringLiteral("--wait needs a DURATION such as 500ms or 2s (a bare number is milliseconds)"));
    o.waitMs = int(waitMs);
    o.waitGiven = parser.isSet(wait);
    if (!duration(seconds, 1000, kMaxTimerMs, o.secondsMs))
        return fail(QStringLiteral("--seconds needs a DURATION such as 90s or 5m, at most %1s (a bare number is seconds)")
                        .arg(kMaxTimerMs / 1000));
    qint64 timeoutMs = 0;
    if (!duration(timeout, 1000, kMaxContactTimeoutMs, timeoutMs) || (parser.isSet(timeout) && timeoutMs < 1000))
        return fail(QStringLiteral("--timeout needs a DURATION from 1s to 24h (a bare number is seconds)"));
    o.contactTimeoutS = int((timeoutMs + 999) / 1000);  // the display counts whole seconds

    if (parser.isSet(log)) {
        o.logFile = toBytes(parser.value(log));
        if (o.logFile.isEmpty())
            return fail(QStringLiteral("--log needs a file name"));
    }
    if (parser.isSet(csv)) {
        o.csvFile = toBytes(parser.value(csv));
        if (o.csvFile.isEmpty())
            return fail(QStringLiteral("--csv needs a file name"));
    }
    auto folder = [&](const QCommandLineOption& option, const QCommandLineOption& single, QByteArray& out) {
        if (!parser.isSet(option))
            return QString();
        const QString name = option.names().first(), file = single.names().first();
        out = toBytes(parser.value(option));
        if (out.isEmpty())
            return QStringLiteral("--%1 needs a folder").arg(name);
        if (parser.isSet(single))
            return QStringLiteral("give --%1 or --%2, not both").arg(file, name);
        return QString();
    };
    for (const auto& [option, single, out] : {std::tuple{&logDir, &log, &o.logDir}, std::tuple{&csvDir, &csv, &o.csvDir}}) {
        const QString error = folder(*option, *single, *out);
        if (!error.isEmpty())
            return fail(error);
    }
    if (sensorCount(o) > 1) {
        for (const auto& [file, what] : {std::pair{&o.logFile, "log"}, std::pair{&o.csvFile, "csv"}}) {
            if (!file->isEmpty())
                return fail(QStringLiteral("--%1 takes one sensor's readings; with several sensors give --%1-dir DIR")
                                .arg(QLatin1String(what)));
        }
    }
    o.reconnect = parser.isSet(reconnect);
    if (parser.isSet(mqtt)) {
        // The URL's root and the site become topics: the command line's bytes
        // as they are, which must be UTF-8.
        o.mqttUrl = toBytes(parser.value(mqtt));
        o.site = toBytes(parser.value(site));
        for (const auto& [bytes, name] : {std::pair{&o.mqttUrl, "--mqtt"}, std::pair{&o.site, "--site"}})
            if (!QUtf8StringView(*bytes).isValidUtf8())
                return fail(QStringLiteral("%1: the text is not UTF-8").arg(QLatin1String(name)));
        QString error;
        const auto url = kel::publish::parseBrokerUrl(QString::fromUtf8(o.mqttUrl), &error);
        if (!url)
            return fail(QStringLiteral("--mqtt: %1").arg(error));
        o.mqttCa = toBytes(parser.value(mqttCa));
        if (!o.mqttCa.isEmpty() && !url->tls)
            return fail(QStringLiteral("--mqtt-ca is for an mqtts:// broker"));
        o.mqttCredentials = toBytes(parser.value(mqttCredentials));
        if (const QString problem = kel::publish::siteNameProblem(QString::fromUtf8(o.site)); !problem.isEmpty())
            return fail(QStringLiteral("--site: %1").arg(problem));
    } else {
        for (const QCommandLineOption* option : {&mqttCa, &mqttCredentials, &site})
            if (parser.isSet(*option))
                return fail(QStringLiteral("--%1 goes with --mqtt URL").arg(option->names().first()));
    }
    o.allPorts = parser.isSet(all);
    o.json = parser.isSet(json);
    o.force = parser.isSet(force);
    o.exportOut = toBytes(parser.value(output));
    if (o.command == Command::Export) {
        auto given = [&](const QCommandLineOption& option) {
            return parser.isSet(option) ? std::optional(toBytes(parser.value(option))) : std::nullopt;
        };
        const QString error = readExportOptions({given(format), given(salinity), given(sensorSalinity), given(pressure)}, o);
        if (!error.isEmpty())
            return fail(error);
    }

    const bool needsDevice = o.command != Command::Ports && o.command != Command::Export;
    if (needsDevice && o.port.isEmpty() && !o.simulate)
        return fail(QStringLiteral("%1 needs --port DEV or --simulate").arg(QString::fromLatin1(command)));

    auto unexpected = [&](qsizetype from) {
        return fail(QStringLiteral("unexpected word %1 for %2")
                        .arg(shown(positional.value(from)), QString::fromLatin1(command)));
    };
    switch (o.command) {
    case Command::Ports:
    case Command::Contact:
    case Command::Monitor:
        if (!positional.isEmpty())
            return unexpected(0);
        break;
    case Command::Send:
        if (positional.isEmpty())
            return fail(QStringLiteral("send needs at least one LINE"));
        for (const QString& w : positional) {
            // One command per word: a line end inside it would make two.
            if (w.contains('\r') || w.contains('\n'))
                return fail(QStringLiteral("a LINE must not hold a line break"));
            o.lines.append(toBytes(w));
        }
        break;
    case Command::SetInterval: {
        if (positional.isEmpty())
            return fail(QStringLiteral("set-interval needs N"));
        if (positional.size() > 1)
            return unexpected(1);
        // The interval is a signed 16-bit number of seconds; a negative one
        // means nothing to the sensor.
        bool ok = false;
        const qlonglong n = positional.first().toLongLong(&ok);
        if (!ok || n < 0 || n > 32767)
            return fail(QStringLiteral("N must be a number of seconds from 0 to 32767"));
        o.interval = int(n);
        break;
    }
    case Command::Get:
        if (positional.isEmpty())
            return fail(QStringLiteral("get needs a property NAME or all"));
        if (positional.size() > 1)
            return unexpected(1);
        o.property = toBytes(positional.first());
        if (o.property.isEmpty() || o.property.contains('\r') || o.property.contains('\n'))
            return fail(QStringLiteral("get needs a property NAME or all"));
        break;
    case Command::Set: {
        if (positional.size() < 2)
            return fail(QStringLiteral("set needs a property NAME and its VALUEs"));
        const CPropertyCatalogue catalogue;
        int index = -1;
        QStringList names;
        for (int i = 0; i < catalogue.PropertyCount(); ++i) {
            names.append(QString::fromLatin1(catalogue.PropertyName(i)));
            if (names.last().compare(positional.first(), Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0) {
            const QString guess = closestMatch(positional.first(), names);
            return fail(QStringLiteral("unknown property %1%2")
                            .arg(shown(positional.first()),
                                 guess.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(guess)));
        }
        o.property = catalogue.PropertyName(index);
        for (qsizetype i = 1; i < positional.size(); ++i) {
            const QByteArray v = toBytes(positional[i]).trimmed();
            // Each value is one field of the line the sensor parses.
            if (v.isEmpty() || v.contains(',') || v.contains('(') || v.contains(')') || v.contains('\r')
                || v.contains('\n'))
                return fail(QStringLiteral("VALUE %1 is not one value").arg(shown(positional[i])));
            o.values.append(v);
        }
        if (o.values.size() != catalogue.ElementCount(index))
            return fail(QStringLiteral("%1 takes %2 value(s)")
                            .arg(QString::fromLatin1(o.property))
                            .arg(catalogue.ElementCount(index)));
        break;
    }
    case Command::Backup:
    case Command::Restore:
        if (positional.size() != 1 || positional.first().isEmpty())
            return fail(QStringLiteral("%1 needs one FILE").arg(QString::fromLatin1(command)));
        o.settingsFile = toBytes(positional.first());
        break;
    case Command::Export:
        if (positional.isEmpty())
            return fail(QStringLiteral("export needs a LOG file"));
        if (positional.size() > 1)
            return unexpected(1);
        o.exportLog = toBytes(positional.first());
        break;
    default:
        break;
    }
    return r;
}

}  // namespace kelcli
