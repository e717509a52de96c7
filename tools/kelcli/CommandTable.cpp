// kelcli's command table: each command's help, options, sensors, words and
// handler in one row. The words of the commands without a file of their own
// (send, set-interval) are read here; the settings commands' in
// SettingsCommands.cpp, export's in ExportOptions.cpp.
#include "tools/kelcli/CommandTable.h"

#include "cli/Arguments.h"
#include "tools/kelcli/CliHost.h"
#include "tools/kelcli/ExportOptions.h"
#include "tools/kelcli/SettingsCommands.h"

namespace kelcli {
namespace {

using cli::shown;
using cli::toBytes;

// Each positional word becomes one line, in order, kept as its bytes. Words after "--" arrive here
// too, so a line may start with a dash.
QString readLines(const CommandWords& w, Options& o)
{
    // At least one line is required; with none there is nothing to send.
    if (w.positional.isEmpty())
        return QStringLiteral("send needs at least one LINE");
    for (const QString& line : w.positional) {
        // One command per word: a line end inside it would make two.
        if (line.contains('\r') || line.contains('\n'))
            return QStringLiteral("a LINE must not hold a line break");
        // toBytes keeps the word's bytes as typed, so the line goes to the sensor unchanged.
        o.lines.append(toBytes(line));
    }
    return {};
}

// Takes exactly one word, the interval in seconds.
QString readInterval(const CommandWords& w, Options& o)
{
    if (w.positional.isEmpty())
        return QStringLiteral("set-interval needs N");
    // A second word is reported by unexpected(1), which names that word.
    if (w.positional.size() > 1)
        return w.unexpected(1);
    // The interval is a signed 16-bit number of seconds; a negative one
    // means nothing to the sensor.
    bool ok = false;
    // Parsed as a long long so that a large number such as 99999999999 fails the range check
    // instead of wrapping; "40000" and "-1" fail too, while "0" passes.
    const qlonglong n = w.positional.first().toLongLong(&ok);
    if (!ok || n < 0 || n > 32767)
        return QStringLiteral("N must be a number of seconds from 0 to 32767");
    o.interval = int(n);
    return {};
}

// One row per command: name, usage line, help text, the space-separated long options the command
// takes (matched word by word by takes), the sensors it needs, how it prints, the reader of its
// words (nullptr: it takes none) and the CliHost member that runs it. findCommand searches the
// rows in this order and commandTable returns them in it. The plot and help rows have no handler:
// parseArguments answers help itself before looking up a row, and refuses plot when it is found
// there. The options strings must use the long names in CliOptions.cpp's kOptions.
const CommandRow kCommands[] = {
    {"ports", "kelcli ports [--all]",
     "Lists the usable serial ports, one a line: COMn, device path, description.\n"
     "  --all   every serial device with its state: usable, in use, permission\n"
     "          denied (with the group to join) or no device\n",
     "all", Sensors::Optional, Printing::Events, nullptr, &CliHost::listPorts},
    {"contact", "kelcli (--port DEV | --simulate) contact [--timeout DURATION]",
     "Makes contact with the sensor as the viewer does and prints its interval.\n"
     "  --timeout DURATION  give up after this long without the sensor's reply\n"
     "                      (default 140s; a bare number is seconds)\n",
     "timeout", Sensors::One, Printing::Events, nullptr, &CliHost::contact},
    {"send", "kelcli (--port DEV | --simulate) send [--wait DURATION] [--] LINE...",
     "Sends each LINE to the sensor and prints every event while replies come in.\n"
     "Words after -- are always lines, even when they start with a dash.\n"
     "  --wait DURATION  how long replies are handled after the last line\n"
     "                   (default 1s; a bare number is milliseconds)\n",
     "wait", Sensors::One, Printing::AllLines, readLines, &CliHost::send},
    {"monitor",
     "kelcli (--port DEV... | --simulate[=N]) monitor [--seconds DURATION] [--log FILE.kel | --log-dir DIR]\n"
     "       [--csv FILE.csv | --csv-dir DIR] [--reconnect]\n"
     "       [--mqtt URL [--mqtt-ca FILE] [--mqtt-credentials FILE] [--site NAME]]",
     "Prints each reading as it comes; runs until interrupted or for --seconds.\n"
     "Give --port once per sensor (or --simulate=N for N simulated sensors, serial\n"
     "numbers 1234, 1235, ...): each has its own link, contact and files, and all\n"
     "are watched side by side. Every event then carries \"port\" (DEV as given),\n"
     "\"model\" and \"serial\" (from the sensor's own lines; \"\" until the first\n"
     "line told them); --format text names the sensor when there are several.\n"
     "  --seconds DURATION  how long to run (a bare number is seconds)\n"
     "  --log FILE          append each reading to FILE in the .kel log format\n"
     "                      (one sensor only)\n"
     "  --log-dir DIR       one .kel log per sensor and local day in DIR (which\n"
     "                      must exist): MODEL-SERIAL-YYYYMMDD.kel, a new file at\n"
     "                      local midnight; readings that come before the sensor\n"
     "                      said who it is wait (up to 100) and are written then\n"
     "  --csv FILE          append each reading to FILE as CSV (header\n"
     "                      time,model,serial,oxygen_uM,saturation_percent,temperature_C;\n"
     "                      time in UTC with milliseconds; one sensor only)\n"
     "  --csv-dir DIR       the same per sensor and local day: MODEL-SERIAL-YYYYMMDD.csv\n"
     "  --reconnect         look for a lost device every second and go on when it\n"
     "                      is back (each port on its own; a device that is not\n"
     "                      there at start is looked for the same way)\n"
     "  --mqtt URL          also publish every reading to an MQTT broker:\n"
     "                      mqtt://HOST[:PORT]/ROOT or mqtts://HOST[:PORT]/ROOT,\n"
     "                      an IPv6 address in brackets (topics\n"
     "                      ROOT/SITE/HOST/status and ROOT/SITE/optode/NAME/meta,\n"
     "                      status, data; NAME is MODEL-SERIAL made safe);\n"
     "                      a broker that is away is retried (1s to 30s apart)\n"
     "                      and up to 10000 readings wait for it, the oldest\n"
     "                      dropped past that (told on stderr); readings the\n"
     "                      broker refuses end the run with exit code 1; the\n"
     "                      log stays the durable copy\n"
     "  --mqtt-ca FILE      CA certificates (PEM) an mqtts:// broker is checked\n"
     "                      against (default: the system's)\n"
     "  --mqtt-credentials FILE  user name and password: \"user:password\" on the\n"
     "                      first line, or the two on two lines; only its owner\n"
     "                      may have rights to it (chmod 600). Without it the variables\n"
     "                      KEL_MQTT_USERNAME and KEL_MQTT_PASSWORD are used\n"
     "  --site NAME         the site level of the topics (default: this host's name)\n"
     "A device error ends the run with exit code 1. With several sensors it stops\n"
     "only that sensor (a SensorStopped event and a line on stderr) and the others\n"
     "go on; the run then exits 1 at its end, or at once when none is left.\n",
     "seconds log csv reconnect log-dir csv-dir mqtt mqtt-ca mqtt-credentials site",
     Sensors::Several, Printing::Events, nullptr, &CliHost::monitor},
    {"set-interval", "kelcli (--port DEV | --simulate) set-interval [--wait DURATION] N",
     "Sets the sensor's interval to N seconds (0 to 32767; 0 stops the readings)\n"
     "and saves it.\n"
     "  --wait DURATION  how long replies are handled afterwards (default 1s; a\n"
     "                   bare number is milliseconds)\n",
     "wait", Sensors::One, Printing::Events, readInterval, &CliHost::setInterval},
    {"get", "kelcli (--port DEV | --simulate) get [--json] [--wait DURATION] NAME|all",
     "Reads one property of the sensor (or all of them) and prints its name and\n"
     "values, one property a line, separated by tabs.\n"
     "  --json            one JSON object a line: {\"name\":...,\"values\":[...]}\n"
     "  --wait DURATION   how long to wait for the reply (default 5s)\n",
     "wait json", Sensors::One, Printing::Data, readGetWords, &CliHost::getProperty},
    {"set", "kelcli (--port DEV | --simulate) set [--wait DURATION] NAME VALUE...",
     "Writes one property as the command dialog does (Set_Protect(1), the new\n"
     "value, Save; Protect alone by itself), then reads it back. Exits 4 when the\n"
     "sensor refused it or it reads back different. A negative VALUE may be\n"
     "given as it is (-1.5).\n"
     "  --wait DURATION   how long to wait for each reply (default 5s)\n",
     "wait", Sensors::One, Printing::Data, readSetWords, &CliHost::setProperty},
    {"backup", "kelcli (--port DEV | --simulate) backup FILE.json",
     "Saves every property of the sensor, with its model and serial number, as\n"
     "JSON.\n",
     "wait", Sensors::One, Printing::Data, readSettingsFile, &CliHost::backup},
    {"restore", "kelcli (--port DEV | --simulate) restore [--force] FILE.json",
     "Writes the writable properties of a backup in one Set_Protect(1)/Save\n"
     "bracket, then reads them back and names each one that differs (exit 4).\n"
     "  --force   restore a backup of a sensor with another serial number\n",
     "wait force", Sensors::One, Printing::Data, readSettingsFile, &CliHost::restore},
    {"export", kExportUsage, kExportHelp,
     "format output salinity sensor-salinity pressure",
     Sensors::None, Printing::Data, readExportWords, &CliHost::exportLog},
    {"plot", "kelcli plot LOG --out FILE [...]",
     "Draws the chart of a measurement log into an image (see kelcli plot --help).\n",
     "", Sensors::None, Printing::Data, nullptr, nullptr},
    {"help", "kelcli help [COMMAND]", "Shows the help of kelcli or of one command.\n",
     "", Sensors::None, Printing::Data, nullptr, nullptr},
};

}  // namespace

std::optional<QByteArray> CommandWords::given(const QString& option) const
{
    // Tells an absent option (nullopt) apart from one given with an empty value, whose bytes are
    // then empty.
    return parser.isSet(option) ? std::optional(toBytes(parser.value(option))) : std::nullopt;
}

QString CommandWords::unexpected(qsizetype index) const
{
    // QList::value returns an empty string for an index past the end, so this never fails on a bad
    // index. The message reads, for example, "unexpected word X for set-interval".
    return QStringLiteral("unexpected word %1 for %2").arg(shown(positional.value(index)), QString::fromLatin1(command));
}

bool CommandRow::takes(QByteArrayView option) const
{
    // Splits the options string on single spaces and looks for an exact word, so "log" does not
    // match "log-dir". A new list is built on every call.
    return QByteArray(options).split(' ').contains(option);
}

std::span<const CommandRow> commandTable()
{
    // A view of the whole static table, in row order.
    return kCommands;
}

const CommandRow* findCommand(QByteArrayView name)
{
    // Exact, case-sensitive comparison of the bytes with each row's name.
    for (const CommandRow& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    // nullptr for a name no row has; parseArguments then offers the closest command name.
    return nullptr;
}

}  // namespace kelcli
