// kelcli's help, from the command table's rows: the texts every command's
// help ends with, and the guess at a mistyped word.
#include "tools/kelcli/CliHelp.h"

#include "tools/kelcli/CommandTable.h"

#include <algorithm>

namespace kelcli {
namespace {

// Appended to the general help and to the help of every command that talks to a sensor.
const char* const kExitCodes =
    "Exit codes: 0 success, 1 device or file error, 2 usage error, 3 no contact,\n"
    "4 the sensor refused a command (SYNTAX ERROR) or did not reply within --wait,\n"
    "130 interrupted.\n";

// Shared the same way as kExitCodes.
const char* const kDurations =
    "DURATION is a number with a unit: 500ms, 2s, 5m, 1h (1.5s works too).\n";

// Edit distance in which each insertion, deletion or substitution costs 1, computed with a single
// row. diagonal holds the previous row's value at j-1 before it is overwritten. "sned" against
// "send" gives 2, because a swapped pair costs two substitutions.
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
    // Names come in the table's order, read as Latin-1.
    for (const CommandRow& c : commandTable())
        names.append(QString::fromLatin1(c.name));
    return names;
}

QString closestMatch(const QString& word, const QStringList& candidates)
{
    QString best;
    // A candidate is accepted up to a distance of max(2, length/3). For "sned" (4 letters) the
    // limit is 2, so "send" at distance 2 is found; a 12-letter word allows 4. The test is strict,
    // so on a tie the earlier candidate wins, and when nothing is close the result stays empty.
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
    // An unknown topic yields empty text, and the caller decides what to say.
    if (!topic.isEmpty()) {
        const CommandRow* c = findCommand(topic);
        if (!c)
            return {};
        QByteArray text = QByteArray("usage: ") + c->usage + "\n\n" + c->help;
        // Durations and exit codes are those of the commands that talk to a sensor.
        if (c->sensors != Sensors::None)
            text += QByteArray("\n") + kDurations + kExitCodes;
        return text;
    }
    QByteArray text = "usage: kelcli [--port DEV... | --simulate[=N]] [--format json|text] COMMAND [OPTION...] [ARG...]\n"
                      "       kelcli help [COMMAND] | kelcli COMMAND --help | kelcli --version\n"
                      "\nCommands:\n";
    // One usage line for each row of the table.
    for (const CommandRow& c : commandTable())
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
