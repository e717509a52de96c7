// kelcli's help: one row per command (its name, usage and text), the texts
// every command's help ends with, and the guess at a mistyped word.
#include "tools/kelcli/CliHelp.h"

#include "tools/kelcli/ExportOptions.h"

#include <algorithm>

namespace kelcli {
namespace {

const char* const kExitCodes =
    "Exit codes: 0 success, 1 device or file error, 2 usage error, 3 no contact,\n"
    "4 the sensor refused a command (SYNTAX ERROR) or did not reply within --wait,\n"
    "130 interrupted.\n";

const char* const kDurations =
    "DURATION is a number with a unit: 500ms, 2s, 5m, 1h (1.5s works too).\n";

struct CommandHelp {
    const char* name;
    const char* usage;
    const char* text;
};

const CommandHelp kCommands[] = {
    {"ports", "kelcli ports [--all]",
     "Lists the usable serial ports, one a line: COMn, device path, description.\n"
     "  --all   every serial device with its state: usable, in use, permission\n"
     "          denied (with the group to join) or no device\n"},
    {"contact", "kelcli (--port DEV | --simulate) contact [--timeout DURATION]",
     "Makes contact with the sensor as the viewer does and prints its interval.\n"
     "  --timeout DURATION  give up after this long without the sensor's reply\n"
     "                      (default 140s; a bare number is seconds)\n"},
    {"send", "kelcli (--port DEV | --simulate) send [--wait DURATION] [--] LINE...",
     "Sends each LINE to the sensor and prints every event while replies come in.\n"
     "Words after -- are always lines, even when they start with a dash.\n"
     "  --wait DURATION  how long replies are handled after the last line\n"
     "                   (default 1s; a bare number is milliseconds)\n"},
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
     "go on; the run then exits 1 at its end, or at once when none is left.\n"},
    {"set-interval", "kelcli (--port DEV | --simulate) set-interval [--wait DURATION] N",
     "Sets the sensor's interval to N seconds (0 to 32767; 0 stops the readings)\n"
     "and saves it.\n"
     "  --wait DURATION  how long replies are handled afterwards (default 1s; a\n"
     "                   bare number is milliseconds)\n"},
    {"get", "kelcli (--port DEV | --simulate) get [--json] [--wait DURATION] NAME|all",
     "Reads one property of the sensor (or all of them) and prints its name and\n"
     "values, one property a line, separated by tabs.\n"
     "  --json            one JSON object a line: {\"name\":...,\"values\":[...]}\n"
     "  --wait DURATION   how long to wait for the reply (default 5s)\n"},
    {"set", "kelcli (--port DEV | --simulate) set [--wait DURATION] NAME VALUE...",
     "Writes one property as the command dialog does (Set_Protect(1), the new\n"
     "value, Save; Protect alone by itself), then reads it back. Exits 4 when the\n"
     "sensor refused it or it reads back different. A negative VALUE may be\n"
     "given as it is (-1.5).\n"
     "  --wait DURATION   how long to wait for each reply (default 5s)\n"},
    {"backup", "kelcli (--port DEV | --simulate) backup FILE.json",
     "Saves every property of the sensor, with its model and serial number, as\n"
     "JSON.\n"},
    {"restore", "kelcli (--port DEV | --simulate) restore [--force] FILE.json",
     "Writes the writable properties of a backup in one Set_Protect(1)/Save\n"
     "bracket, then reads them back and names each one that differs (exit 4).\n"
     "  --force   restore a backup of a sensor with another serial number\n"},
    {"export", kExportUsage, kExportHelp},
    {"plot", "kelcli plot LOG --out FILE [...]",
     "Draws the chart of a measurement log into an image (see kelcli plot --help).\n"},
    {"help", "kelcli help [COMMAND]", "Shows the help of kelcli or of one command.\n"},
};

const CommandHelp* findCommand(QByteArrayView name)
{
    for (const CommandHelp& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

int editDistance(const QString& a, const QString& b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

bool isCommand(QByteArrayView name)
{
    return findCommand(name) != nullptr;
}

QStringList commandNames()
{
    QStringList names;
    for (const CommandHelp& c : kCommands)
        names.append(QString::fromLatin1(c.name));
    return names;
}


QString closestMatch(const QString& word, const QStringList& candidates)
{
    QString best;
    int bestDistance = std::max<int>(2, int(word.size() / 3)) + 1;
    for (const QString& c : candidates) {
        const int d = editDistance(word, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

QByteArray versionText()
{
    return QByteArray("kelcli ") + KEL_VERSION + "\n";
}

QByteArray helpText(const QByteArray& topic)
{
    if (!topic.isEmpty()) {
        const CommandHelp* c = findCommand(topic);
        if (!c)
            return {};
        QByteArray text = QByteArray("usage: ") + c->usage + "\n\n" + c->text;
        if (topic != "export" && topic != "help" && topic != "plot")
            text += QByteArray("\n") + kDurations + kExitCodes;
        return text;
    }
    QByteArray text = "usage: kelcli [--port DEV... | --simulate[=N]] [--format json|text] COMMAND [OPTION...] [ARG...]\n"
                      "       kelcli help [COMMAND] | kelcli COMMAND --help | kelcli --version\n"
                      "\nCommands:\n";
    for (const CommandHelp& c : kCommands)
        text += QByteArray("  ") + c.usage + '\n';
    text += "\n"
            "DEV is a device path (/dev/ttyUSB0) or a port number as `kelcli ports`\n"
            "lists it (3 or COM3). --simulate starts the built-in simulated sensor.\n"
            "Only monitor takes several sensors (--port more than once, --simulate=N).\n"
            "Options may come anywhere before --, as --opt VALUE or --opt=VALUE.\n"
            "Events go to stdout as JSON, one object a line, each with \"time\" (UTC);\n"
            "--format text prints readings for people instead. Messages go to stderr.\n";
    text += kDurations;
    text += "A bare number keeps its old unit: milliseconds for --wait, seconds for\n"
            "--seconds and --timeout.\n";
    text += kExitCodes;
    return text;
}

}  // namespace kelcli
