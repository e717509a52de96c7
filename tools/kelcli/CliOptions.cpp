/*
 * Turns the words after the program name into an Options value without opening any port or file.
 * parseArguments registers each kOptions entry with the parser, pulls the count out of
 * --simulate=N itself, and settles help, version and the command name before anything else.
 * readOptions then checks every given option against the command's row and fills Options through
 * readSensors, readDurations, readMonitorFiles and readPublishing, in that order, stopping at the
 * first message. The row's own read function takes the command's positional words last. A failure
 * comes back as a ParseResult whose error is set, with the options read up to that point left in
 * it.
 */
#include "tools/kelcli/CliOptions.h"

#include "tools/kelcli/CliHelp.h"
#include "tools/kelcli/CommandTable.h"

#include "publish/BrokerUrl.h"
#include "publish/Topics.h"

#include "control/link/PortTable.h"
#include "cli/Arguments.h"
#include "cli/Duration.h"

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

// Every option of kelcli, in the order a mistyped one is guessed from; the
// first five go with every command, the others with the commands whose rows
// name them.
struct OptionInfo {
    // The long name, used with the parser and in messages; the words of a row's options string are
    // matched against it by CommandRow::takes, so the two must be spelled alike.
    const char* name;
    const char* shortName;  // or nullptr
    const char* valueName;  // nullptr: a switch
};
// Each entry becomes one parser option in parseArguments. The order matters twice: isCommon counts
// the first kCommonOptions entries, and parseError hands the names to closestMatch in this order.
const OptionInfo kOptions[] = {
    {"help", "h", nullptr},          {"version", "V", nullptr},    {"port", nullptr, "DEV"},
    {"simulate", nullptr, nullptr},  {"format", nullptr, "FORMAT"}, {"timeout", nullptr, "DURATION"},
    {"wait", nullptr, "DURATION"},   {"seconds", nullptr, "DURATION"}, {"log", nullptr, "FILE"},
    {"csv", nullptr, "FILE"},        {"reconnect", nullptr, nullptr}, {"log-dir", nullptr, "DIR"},
    {"csv-dir", nullptr, "DIR"},     {"mqtt", nullptr, "URL"},      {"mqtt-ca", nullptr, "FILE"},
    {"mqtt-credentials", nullptr, "FILE"}, {"site", nullptr, "NAME"}, {"all", nullptr, nullptr},
    {"json", nullptr, nullptr},      {"output", "o", "FILE"},       {"salinity", nullptr, "PSU"},
    {"sensor-salinity", nullptr, "PSU"}, {"pressure", nullptr, "DBAR"}, {"force", nullptr, nullptr},
};
// The count of leading kOptions entries that every command accepts: help, version, port, simulate
// and format. Moving an entry across this boundary changes which commands take it.
constexpr int kCommonOptions = 5;

// The option's long name for a name the parser reports (a short one too).
const OptionInfo* optionNamed(const QString& name)
{
    // Linear search by long name or short name, so "h" finds the help entry. The result points
    // into kOptions itself, which isCommon relies on.
    for (const OptionInfo& info : kOptions) {
        if (name == QLatin1String(info.name) || (info.shortName && name == QLatin1String(info.shortName)))
            return &info;
    }
    // A name that is not in the table gives nullptr, and readOptions then skips the row check for
    // it.
    return nullptr;
}

bool isCommon(const OptionInfo& info)
{
    // Compares addresses, so it is only meaningful for a reference into kOptions, such as
    // optionNamed returns, and not for a copy of an entry.
    return &info < kOptions + kCommonOptions;
}

// The unknown option with a guess at the one meant, or the parser's own error.
QString parseError(const cli::CommandLine& parser)
{
    // Only the first unknown name is reported, even when several were typed.
    const QStringList unknown = parser.unknownOptionNames();
    // Any other parse error, such as a missing value, is passed through with the parser's own
    // text.
    if (unknown.isEmpty())
        return shown(parser.errorText());
    QStringList known;
    for (const OptionInfo& info : kOptions)
        known.append(QString::fromLatin1(info.name));
    const QString guess = closestMatch(unknown.first(), known);
    // A one-letter name was typed with a single dash, so a stray -x is shown as "-x", and a longer
    // one as "--" plus its name, with "; did you mean --NAME?" added only when closestMatch
    // returns a guess.
    const QString dashes = unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
    return QStringLiteral("unknown option %1%2%3")
        .arg(dashes, shown(unknown.first()),
             guess.isEmpty() ? QString() : QStringLiteral("; did you mean --%1?").arg(guess));
}

// help [COMMAND], COMMAND --help: the topic, which must be a command.
QString readHelpTopic(const QByteArray& topic, Options& o)
{
    // The command is set to help before the topic is checked, so a failing result still names
    // help.
    o.command = "help";
    o.helpTopic = topic;
    // An empty topic asks for the general help and always passes.
    if (!o.helpTopic.isEmpty() && !isCommand(o.helpTopic))
        return QStringLiteral("unknown command %1").arg(shown(fromBytes(o.helpTopic)));
    return {};
}

// --port and --simulate: the sensors, checked against what the command talks to.
QString readSensors(const cli::CommandLine& parser, const QByteArray& simulateCount, const CommandRow& row,
                    Options& o)
{
    const QString port = QStringLiteral("port"), simulate = QStringLiteral("simulate");
    // The two ways of naming sensors exclude each other; this is decided before either one is
    // read.
    if (parser.isSet(port) && parser.isSet(simulate))
        return QStringLiteral("give --port or --simulate, not both");
    // --port may be repeated. Each value must be non-empty and distinct from the earlier ones,
    // compared byte for byte.
    for (const QString& value : parser.values(port)) {
        const QByteArray dev = toBytes(value);
        if (dev.isEmpty())
            return QStringLiteral("--port needs a device path or a port number");
        if (o.ports.contains(dev))
            return QStringLiteral("--port %1 is given twice").arg(shown(value));
        o.ports.append(dev);
    }
    // QList::value gives an empty port when there is no --port, so o.port is empty under
    // --simulate.
    o.port = o.ports.value(0);
    o.simulate = parser.isSet(simulate);
    if (o.simulate) {
        // A bare --simulate means one sensor; a non-null count means the --simulate=N spelling was
        // used.
        o.simulateCount = 1;
        if (!simulateCount.isNull()) {
            bool ok = false;
            o.simulateCount = simulateCount.toInt(&ok);
            // The count must parse as an integer from 1 to kMaxSimulated, so "=0", "=17" and
            // "=abc" all fail.
            if (!ok || o.simulateCount < 1 || o.simulateCount > kMaxSimulated)
                return QStringLiteral("--simulate=N needs a number of sensors from 1 to %1").arg(kMaxSimulated);
        }
    }
    // More than one sensor is only allowed for a row marked Sensors::Several.
    if (sensorCount(o) > 1 && row.sensors != Sensors::Several)
        return QStringLiteral("%1 talks to one sensor; several go with monitor only").arg(QString::fromLatin1(row.name));
    // Only a Several row can get here with more than one port, because of the check above; the
    // limit is PortTable::kMaxPort.
    if (o.ports.size() > PortTable::kMaxPort)
        return QStringLiteral("monitor watches at most %1 ports").arg(PortTable::kMaxPort);
    return {};
}

// --wait, --seconds and --timeout.
QString readDurations(const cli::CommandLine& parser, Options& o)
{
    // Returns true and leaves out unchanged when the option is absent, and false when
    // parseDuration rejects the text. bareUnitMs is the unit of a number without a suffix: 1 for
    // milliseconds, 1000 for seconds.
    auto duration = [&](const QString& option, qint64 bareUnitMs, qint64 maxMs, qint64& out) {
        if (!parser.isSet(option))
            return true;
        const std::optional<qint64> ms = cli::parseDuration(toBytes(parser.value(option)), bareUnitMs, maxMs);
        if (!ms)
            return false;
        out = *ms;
        return true;
    };
    // Starts from the current waitMs (1000 by default), so an absent --wait keeps it.
    qint64 waitMs = o.waitMs;
    if (!duration(QStringLiteral("wait"), 1, kMaxTimerMs, waitMs))
        return QStringLiteral("--wait needs a DURATION such as 500ms or 2s (a bare number is milliseconds)");
    // The int cast cannot overflow because the parsed value is capped at kMaxTimerMs.
    o.waitMs = int(waitMs);
    // Lets the settings commands tell the 1 s default apart from an explicit --wait.
    o.waitGiven = parser.isSet(QStringLiteral("wait"));
    // secondsMs keeps -1, which means until interrupted, when --seconds is absent.
    if (!duration(QStringLiteral("seconds"), 1000, kMaxTimerMs, o.secondsMs))
        return QStringLiteral("--seconds needs a DURATION such as 90s or 5m, at most %1s (a bare number is seconds)")
            .arg(kMaxTimerMs / 1000);
    // Stays 0 when --timeout is absent, which makes contactTimeoutS 0.
    qint64 timeoutMs = 0;
    const QString timeout = QStringLiteral("timeout");
    // The 1 s minimum is checked only when --timeout was given, so the absent case passes.
    if (!duration(timeout, 1000, kMaxContactTimeoutMs, timeoutMs) || (parser.isSet(timeout) && timeoutMs < 1000))
        return QStringLiteral("--timeout needs a DURATION from 1s to 24h (a bare number is seconds)");
    // Rounds up: 1500 ms gives 2 s, 1000 ms gives 1 s, 0 gives 0.
    o.contactTimeoutS = int((timeoutMs + 999) / 1000);  // the display counts whole seconds
    return {};
}

// monitor's --log, --csv, --log-dir and --csv-dir.
QString readMonitorFiles(const cli::CommandLine& parser, Options& o)
{
    // Pairs each single-file option with the field it fills; a given but empty name is refused.
    for (const auto& [option, out] : {std::pair{"log", &o.logFile}, std::pair{"csv", &o.csvFile}}) {
        if (!parser.isSet(QLatin1String(option)))
            continue;
        *out = toBytes(parser.value(QLatin1String(option)));
        if (out->isEmpty())
            return QStringLiteral("--%1 needs a file name").arg(QLatin1String(option));
    }
    // Pairs each folder option with its single-file counterpart. Giving both is refused, but only
    // once the folder option has been read.
    for (const auto& [option, single, out] :
         {std::tuple{"log-dir", "log", &o.logDir}, std::tuple{"csv-dir", "csv", &o.csvDir}}) {
        if (!parser.isSet(QLatin1String(option)))
            continue;
        *out = toBytes(parser.value(QLatin1String(option)));
        if (out->isEmpty())
            return QStringLiteral("--%1 needs a folder").arg(QLatin1String(option));
        if (parser.isSet(QLatin1String(single)))
            return QStringLiteral("give --%1 or --%2, not both").arg(QLatin1String(single), QLatin1String(option));
    }
    // With several sensors one file cannot hold them all, so only the -dir forms are allowed then.
    if (sensorCount(o) > 1) {
        for (const auto& [file, what] : {std::pair{&o.logFile, "log"}, std::pair{&o.csvFile, "csv"}}) {
            if (!file->isEmpty())
                return QStringLiteral("--%1 takes one sensor's readings; with several sensors give --%1-dir DIR")
                    .arg(QLatin1String(what));
        }
    }
    return {};
}

// monitor's --mqtt URL and the options that go with it.
QString readPublishing(const cli::CommandLine& parser, Options& o)
{
    // Without --mqtt, any of its companion options is an error, checked in the order mqtt-ca,
    // mqtt-credentials, site.
    if (!parser.isSet(QStringLiteral("mqtt"))) {
        for (const char* option : {"mqtt-ca", "mqtt-credentials", "site"})
            if (parser.isSet(QLatin1String(option)))
                return QStringLiteral("--%1 goes with --mqtt URL").arg(QLatin1String(option));
        return {};
    }
    // The URL's root and the site become topics: the command line's bytes
    // as they are, which must be UTF-8.
    o.mqttUrl = toBytes(parser.value(QStringLiteral("mqtt")));
    // An absent --site gives empty bytes here.
    o.site = toBytes(parser.value(QStringLiteral("site")));
    // The bytes are later made into topics as they are, so both texts must be valid UTF-8 before
    // parsing.
    for (const auto& [bytes, name] : {std::pair{&o.mqttUrl, "--mqtt"}, std::pair{&o.site, "--site"}})
        if (!QUtf8StringView(*bytes).isValidUtf8())
            return QStringLiteral("%1: the text is not UTF-8").arg(QLatin1String(name));
    QString error;
    // parseBrokerUrl fills error when it returns nothing; its text is reported after "--mqtt: ".
    const auto url = kel::publish::parseBrokerUrl(QString::fromUtf8(o.mqttUrl), &error);
    if (!url)
        return QStringLiteral("--mqtt: %1").arg(error);
    o.mqttCa = toBytes(parser.value(QStringLiteral("mqtt-ca")));
    // A CA file makes sense only for a TLS broker, which the parsed URL reports in its tls flag.
    if (!o.mqttCa.isEmpty() && !url->tls)
        return QStringLiteral("--mqtt-ca is for an mqtts:// broker");
    // Only the file name is stored; nothing reads the file here.
    o.mqttCredentials = toBytes(parser.value(QStringLiteral("mqtt-credentials")));
    // A non-empty problem text from siteNameProblem is reported as a --site error.
    if (const QString problem = kel::publish::siteNameProblem(QString::fromUtf8(o.site)); !problem.isEmpty())
        return QStringLiteral("--site: %1").arg(problem);
    return {};
}

// The options the command takes, read in the order their mistakes are told.
QString readOptions(const cli::CommandLine& parser, const QByteArray& simulateCount, const CommandRow& row,
                    Options& o)
{
    // Each option belongs to the commands it means something for.
    for (const QString& name : parser.optionNames()) {
        // Unknown names (nullptr) and the common options pass; every other option must be listed
        // in the row's options string.
        const OptionInfo* info = optionNamed(name);
        if (info && !isCommon(*info) && !row.takes(info->name))
            return QStringLiteral("--%1 does not go with %2").arg(QLatin1String(info->name), QLatin1String(row.name));
    }
    // The sensors come first; each later step runs only while error is still empty.
    QString error = readSensors(parser, simulateCount, row, o);
    // A command that names --format reads it itself.
    if (error.isEmpty() && parser.isSet(QStringLiteral("format")) && !row.takes("format")) {
        const QString f = parser.value(QStringLiteral("format"));
        if (f == "text")
            o.format = Format::Text;
        else if (f != "json")
            error = QStringLiteral("--format needs json or text");
    }
    // Each reader runs only while no error has been found, so the first mistake in this order is
    // the one reported.
    for (auto read : {readDurations, readMonitorFiles, readPublishing}) {
        if (error.isEmpty())
            error = read(parser, o);
    }
    // The switches and -o are stored even when an error was found; the row check above has already
    // decided whether they are allowed. exportOut is empty when -o is absent.
    o.reconnect = parser.isSet(QStringLiteral("reconnect"));
    o.allPorts = parser.isSet(QStringLiteral("all"));
    o.json = parser.isSet(QStringLiteral("json"));
    o.force = parser.isSet(QStringLiteral("force"));
    o.exportOut = toBytes(parser.value(QStringLiteral("output")));
    return error;
}

}  // namespace

ParseResult parseArguments(const QList<QByteArray>& words)
{
    ParseResult r;
    Options& o = r.options;
    // Stores the message and returns a copy of r, with the options filled so far.
    auto fail = [&r](const QString& message) {
        r.error = message;
        return r;
    };

    cli::CommandLine parser;
    for (const OptionInfo& info : kOptions) {
        QStringList names{QString::fromLatin1(info.name)};
        // The short name goes first in the list; a null valueName registers a switch.
        if (info.shortName)
            names.prepend(QString::fromLatin1(info.shortName));
        parser.addOption(QCommandLineOption(names, {}, info.valueName ? QString::fromLatin1(info.valueName) : QString()));
    }

    // --simulate alone is one sensor, --simulate=N several: the parser knows
    // an option with a value or one without, so the count is taken here.
    QStringList args{QStringLiteral("kelcli")};
    // Stays null unless the --simulate=N spelling appears before "--".
    QByteArray simulateCount;
    bool lines = false;
    for (const QByteArray& w : words) {
        // Latches at the first "--": after it every word, even "--simulate=3", goes to the parser
        // unchanged.
        lines = lines || w == "--";
        // Both dash spellings are accepted. The word is replaced by a bare --simulate so the
        // parser sees a switch; for example "--simulate=3" leaves simulateCount "3".
        if (!lines && (w.startsWith("--simulate=") || w.startsWith("-simulate="))) {
            simulateCount = w.mid(w.indexOf('=') + 1);
            args.append(QStringLiteral("--simulate"));
            continue;
        }
        args.append(fromBytes(w));
    }
    // A parse failure is reported through parseError, with a guess for an unknown option.
    if (!parser.parse(args))
        return fail(parseError(parser));

    QStringList positional = parser.positionalArguments();
    // The first positional word is the command; positional keeps the rest.
    const QByteArray command = positional.isEmpty() ? QByteArray() : toBytes(positional.takeFirst());

    if (parser.isSet(QStringLiteral("help"))) {
        // For "COMMAND --help" the topic is COMMAND; for "help X --help" it is X; any further
        // words are ignored.
        const QByteArray topic = command != "help" ? command
            : positional.isEmpty()                 ? QByteArray()
                                                   : toBytes(positional.first());
        if (const QString error = readHelpTopic(topic, o); !error.isEmpty())
            return fail(error);
        return r;
    }
    // Checked after --help, so help wins when both are given.
    if (parser.isSet(QStringLiteral("version"))) {
        o.command = "--version";
        return r;
    }
    if (command.isEmpty())
        return fail(QStringLiteral("no command given"));
    if (command == "help") {
        // The command is set to help before failing, so the result still names help.
        if (positional.size() > 1) {
            o.command = "help";
            return fail(QStringLiteral("help takes at most one COMMAND"));
        }
        if (const QString error = readHelpTopic(positional.isEmpty() ? QByteArray() : toBytes(positional.first()), o);
            !error.isEmpty())
            return fail(error);
        return r;
    }
    // Reaching this point means plot came after other words, such as an option.
    if (command == "plot")
        return fail(QStringLiteral("plot must be the first word"));
    const CommandRow* row = findCommand(command);
    if (!row) {
        // The unknown command is shown, with "; did you mean NAME?" added only when closestMatch
        // returns a guess.
        const QString guess = closestMatch(fromBytes(command), commandNames());
        return fail(QStringLiteral("unknown command %1%2")
                        .arg(shown(fromBytes(command)),
                             guess.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(guess)));
    }
    o.command = command;

    if (const QString error = readOptions(parser, simulateCount, *row, o); !error.isEmpty())
        return fail(error);
    // Rows marked Optional (ports) or None run without a device.
    const bool needsDevice = row->sensors == Sensors::One || row->sensors == Sensors::Several;
    if (needsDevice && o.port.isEmpty() && !o.simulate)
        return fail(QStringLiteral("%1 needs --port DEV or --simulate").arg(QString::fromLatin1(command)));

    // Carries the parser, the command name and the positional words left after the command.
    const CommandWords commandWords{parser, command, positional};
    // A row without a read function takes no words, so the first leftover word is reported through
    // unexpected(0).
    if (!row->read)
        return positional.isEmpty() ? r : fail(commandWords.unexpected(0));
    // The row's reader fills its part of the options or returns the message that ends the parse.
    if (const QString error = row->read(commandWords, o); !error.isEmpty())
        return fail(error);
    return r;
}

}  // namespace kelcli
