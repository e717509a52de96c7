// kelcli's settings commands: get and set one property, back all of them up
// into a JSON file and restore them from one; their words, and their
// conversation with the sensor (lines sent, replies awaited). A write goes as
// the command dialog writes (unlocked, written, saved) and is read back, so a
// value the sensor did not take is told, not assumed.
#include "tools/kelcli/SettingsCommands.h"

#include "cli/Arguments.h"
#include "control/calibration/CPropertyCatalogue.h"
#include "control/calibration/CommandLines.h"
#include "control/link/LineProtocol.h"
#include "tools/kelcli/CliHelp.h"
#include "tools/kelcli/CliHost.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/JsonEvents.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kelcli {
namespace {

// A property reply, split into its name and its value fields.
struct Property {
    QByteArray name;
    QList<QByteArray> values;
};

Property propertyOf(const QByteArray& reply)
{
    // Field 0 is the name and the rest are values. An empty reply gives an empty name and no
    // values.
    QList<QByteArray> fields = kel::splitReply(reply);
    Property p;
    p.name = fields.value(0);
    p.values = fields.mid(1);
    return p;
}

// Name Temp with values 20.0 and 1 becomes {"name":"Temp","values":["20.0","1"]}; the values stay
// strings exactly as the sensor sent them.
QByteArray propertyJson(const Property& p)
{
    QByteArray out = "{\"name\":" + jsonString(p.name) + ",\"values\":[";
    for (qsizetype i = 0; i < p.values.size(); ++i)
        out += (i > 0 ? "," : "") + jsonString(p.values[i]);
    return out + "]}";
}

// The sensor may write back a number in its own form ("20" for "20.0"): the
// values are compared as numbers where they are numbers.
bool sameValues(const QList<QByteArray>& a, const QList<QByteArray>& b)
{
    // Lists of different lengths never match, so an empty list (no reply) differs from any wanted
    // values.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].trimmed() == b[i].trimmed())
            continue;
        bool okA = false, okB = false;
        const double x = a[i].trimmed().toDouble(&okA), y = b[i].trimmed().toDouble(&okB);
        // The bound is 1e-6 times the larger of 1 and both magnitudes. For example, 0.1 and
        // 0.1000005 differ by 5e-7, under 1e-6, so they match; 1000000 and 1000000.5 differ by
        // 0.5, under about 1.0, so they match too.
        if (!okA || !okB || std::fabs(x - y) > 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}))
            return false;
    }
    return true;
}

// Model and serial number: fields 1 and 2 of a property reply.
QPair<QByteArray, QByteArray> identityOf(const QByteArray& reply)
{
    // Split on tabs directly; a reply with fewer fields gives an empty model or serial.
    const QList<QByteArray> fields = reply.split('\t');
    return {fields.value(1).trimmed(), fields.value(2).trimmed()};
}

}  // namespace

QString readGetWords(const CommandWords& w, Options& o)
{
    // Exactly one word is taken. The name is not checked against the catalogue, so get can ask for
    // any property, or for all.
    if (w.positional.isEmpty())
        return QStringLiteral("get needs a property NAME or all");
    if (w.positional.size() > 1)
        return w.unexpected(1);
    o.property = cli::toBytes(w.positional.first());
    // A CR or LF would end the line sent to the sensor early and start another command.
    if (o.property.isEmpty() || o.property.contains('\r') || o.property.contains('\n'))
        return QStringLiteral("get needs a property NAME or all");
    return {};
}

QString readSetWords(const CommandWords& w, Options& o)
{
    const QStringList& words = w.positional;
    if (words.size() < 2)
        return QStringLiteral("set needs a property NAME and its VALUEs");
    const CPropertyCatalogue catalogue;
    int index = -1;
    QStringList names;
    // Matching is case-insensitive, and the stored name takes the catalogue's spelling. If two
    // names are equal apart from case, the last one wins.
    for (int i = 0; i < catalogue.PropertyCount(); ++i) {
        names.append(QString::fromLatin1(catalogue.PropertyName(i)));
        if (names.last().compare(words.first(), Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index < 0) {
        // With no close name, the message has no suggestion.
        const QString guess = closestMatch(words.first(), names);
        return QStringLiteral("unknown property %1%2")
            .arg(cli::shown(words.first()), guess.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(guess));
    }
    o.property = catalogue.PropertyName(index);
    // Every word after the name is one value, trimmed.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray v = cli::toBytes(words[i]).trimmed();
        // Each value is one field of the line the sensor parses.
        if (v.isEmpty() || v.contains(',') || v.contains('(') || v.contains(')') || v.contains('\r') || v.contains('\n'))
            return QStringLiteral("VALUE %1 is not one value").arg(cli::shown(words[i]));
        o.values.append(v);
    }
    // The count must equal the catalogue's element count for that property. For example, a
    // property of three elements given two values is refused here, before the port opens.
    if (o.values.size() != catalogue.ElementCount(index))
        return QStringLiteral("%1 takes %2 value(s)").arg(QString::fromLatin1(o.property)).arg(catalogue.ElementCount(index));
    return {};
}

QString readSettingsFile(const CommandWords& w, Options& o)
{
    // Exactly one non-empty word. The message names the command, so backup and restore share it.
    if (w.positional.size() != 1 || w.positional.first().isEmpty())
        return QStringLiteral("%1 needs one FILE").arg(QString::fromLatin1(w.command));
    o.settingsFile = cli::toBytes(w.positional.first());
    return {};
}

int CliHost::settingsWaitMs() const
{
    // A whole Get_All at 9600 baud takes about a second: the settings
    // commands wait longer, and end as soon as the replies are in.
    return options_.waitGiven ? options_.waitMs : 5000;
}

int CliHost::converse(const QList<QByteArray>& lines)
{
    // The counters and collected replies are reset for each conversation, so each caller sees only
    // the replies to its own lines.
    replies_ = refused_ = 0;
    properties_.clear();
    for (const QByteArray& line : lines) {
        // All lines are sent before any reply is awaited. The first failed send stops, and
        // deviceError is told only if no device failure was reported earlier.
        if (!session_->link().send(line)) {
            if (!deviceFailed_)
                deviceError(QStringLiteral("cannot send to the port"));
            return kExitDevice;
        }
    }
    drainOutput();
    // The expected reply count is the number of lines sent, and the outcome is judged against the
    // last line.
    serveReplies(int(lines.size()), settingsWaitMs());
    if (deviceFailed_)
        return kExitDevice;
    return replyOutcome(int(lines.size()), lines.last());
}

int CliHost::getProperty()
{
    if (!openPort())
        return kExitDevice;
    // "all", in any letter case, sends the Get_All line; any other name becomes a single get.
    const bool all = options_.property.compare("all", Qt::CaseInsensitive) == 0;
    const QByteArray line = all ? QByteArray(kel::lines::kGetAll) : kel::lines::get(options_.property);
    if (const int code = converse({line}))
        return code;
    for (const QByteArray& reply : std::as_const(properties_)) {
        const Property p = propertyOf(reply);
        // Plain output is the name and values separated by tabs, one reply per line. A failed
        // print ends with the device exit code.
        const QByteArray out = options_.json ? propertyJson(p) : (QList<QByteArray>{p.name} + p.values).join('\t');
        if (!printResult(out))
            return kExitDevice;
    }
    return kExitOk;
}

int CliHost::setProperty()
{
    if (!openPort())
        return kExitDevice;
    const CPropertyCatalogue catalogue;
    QList<QByteArray> row{options_.property};
    row += options_.values;
    const QByteArray line = catalogue.SetLine(row);
    // The command dialog's write: unlocked, written, saved; Protect by itself.
    const QList<QByteArray> lines = options_.property == "Protect"
        ? QList<QByteArray>{line}
        : kel::lines::protectedWrite({line});
    if (const int code = converse(lines))
        return code;
    // A second conversation reads the property back; converse clears properties_, so only this
    // reply is looked at.
    if (const int code = converse({kel::lines::get(options_.property)}))
        return code;
    for (const QByteArray& reply : std::as_const(properties_)) {
        const Property p = propertyOf(reply);
        // Replies for other names are skipped, and the first matching one decides.
        if (p.name.compare(options_.property, Qt::CaseInsensitive) != 0)
            continue;
        printOut((QList<QByteArray>{p.name} + p.values).join('\t'));
        // Because values are compared as numbers, "20" read back for "20.0" counts as taken.
        if (sameValues(p.values, options_.values))
            return kExitOk;
        printErr(QStringLiteral("%1 did not take: the sensor reads back %2")
                     .arg(QString::fromLatin1(p.name), QString::fromLatin1(p.values.join(' '))));
        return kExitRefused;
    }
    // No matching reply is treated as a refusal, not as a device error.
    printErr(QStringLiteral("no reply from the sensor with %1 to read back").arg(QString::fromLatin1(options_.property)));
    return kExitRefused;
}

int CliHost::backup()
{
    if (!openPort())
        return kExitDevice;
    if (const int code = converse({kel::lines::kGetAll}))
        return code;
    // An empty Get_All answer leaves nothing to save and is reported as refused.
    if (properties_.isEmpty()) {
        printErr(QStringLiteral("the sensor listed no properties"));
        return kExitRefused;
    }
    // The file holds the sensor's bytes as Latin-1 text, which restore takes back.
    const auto [model, serial] = identityOf(properties_.first());
    QJsonArray properties;
    for (const QByteArray& reply : std::as_const(properties_)) {
        const Property p = propertyOf(reply);
        QJsonArray values;
        for (const QByteArray& value : p.values)
            values.append(QString::fromLatin1(value));
        properties.append(QJsonObject{{"name", QString::fromLatin1(p.name)}, {"values", values}});
    }
    const QJsonObject backup{{"model", QString::fromLatin1(model)},
                             {"serial", QString::fromLatin1(serial)},
                             {"time", QString::fromLatin1(isoUtc(QDateTime::currentMSecsSinceEpoch()))},
                             {"properties", properties}};
    const QByteArray json = QJsonDocument(backup).toJson();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // backup leaves an earlier file as it was.
    QSaveFile file(QFile::decodeName(options_.settingsFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        printErr(QStringLiteral("cannot write \"%1\": %2").arg(file.fileName(), file.errorString()));
        return kExitDevice;
    }
    return kExitOk;
}

int CliHost::restore()
{
    QFile file(QFile::decodeName(options_.settingsFile));
    if (!file.open(QIODevice::ReadOnly)) {
        printErr(QStringLiteral("cannot open \"%1\": %2").arg(file.fileName(), file.errorString()));
        return kExitDevice;
    }
    // A backup is small; anything far larger is no backup.
    QJsonParseError error;
    // Only the first 1 MiB (1 << 20 bytes) is read, so a larger file is judged on that part alone.
    const QJsonObject doc = QJsonDocument::fromJson(file.read(1 << 20), &error).object();
    const QJsonArray saved = doc.value("properties").toArray();
    // These checks run before the port opens: a parse error, an empty properties list or a serial
    // that is not a string rejects the file.
    if (error.error != QJsonParseError::NoError || saved.isEmpty() || !doc.value("serial").isString()) {
        printErr(QStringLiteral("\"%1\" is no backup of kelcli%2")
                     .arg(file.fileName(), error.error != QJsonParseError::NoError ? ": " + error.errorString() : QString()));
        return kExitDevice;
    }
    if (!openPort())
        return kExitDevice;
    if (const int code = converse({kel::lines::kGetAll}))
        return code;
    // The sensor's serial is field 2 of its first Get_All reply. With no replies it is empty,
    // which differs from any non-empty serial in the file.
    const QByteArray serial = properties_.isEmpty() ? QByteArray() : identityOf(properties_.first()).second;
    const QByteArray fileSerial = doc.value("serial").toString().toLatin1();
    // --force skips only this comparison.
    if (serial != fileSerial && !options_.force) {
        printErr(QStringLiteral("\"%1\" is the backup of serial number %2, this sensor is %3 (--force restores it anyway)")
                     .arg(file.fileName(), QString::fromLatin1(fileSerial), QString::fromLatin1(serial)));
        return kExitDevice;
    }

    // The writable properties: the catalogue's, except the lock itself.
    const CPropertyCatalogue catalogue;
    QList<Property> wanted;
    QList<QByteArray> lines;
    for (const QJsonValue& v : saved) {
        Property p;
        p.name = v.toObject().value("name").toString().toLatin1();
        for (const QJsonValue& value : v.toObject().value("values").toArray())
            p.values.append(value.toString().toLatin1());
        // A saved entry is kept only if the catalogue has exactly its name (case-sensitive here),
        // it is not Protect, and its value count matches. Other entries are dropped silently and
        // are not compared afterwards.
        for (int i = 0; i < catalogue.PropertyCount(); ++i) {
            if (catalogue.PropertyName(i) != p.name || p.name == "Protect" || p.values.size() != catalogue.ElementCount(i))
                continue;
            QList<QByteArray> row{p.name};
            row += p.values;
            lines.append(catalogue.SetLine(row));
            wanted.append(p);
        }
    }
    // All set lines go in one unlock, write and save conversation. Only a device failure or an
    // interruption stops here, so a partly refused write is still read back and compared.
    const int written = converse(kel::lines::protectedWrite(lines));
    if (written == kExitDevice || written == kExitInterrupted)
        return written;
    // A fresh Get_All supplies the values to compare against the backup.
    if (const int code = converse({kel::lines::kGetAll}))
        return code;
    int differ = 0;
    for (const Property& w : std::as_const(wanted)) {
        QList<QByteArray> now;
        // If a name appears twice, the last reply wins. A missing name leaves now empty, which
        // never matches.
        for (const QByteArray& reply : std::as_const(properties_)) {
            const Property p = propertyOf(reply);
            if (p.name == w.name)
                now = p.values;
        }
        if (!sameValues(now, w.values)) {
            ++differ;
            printErr(QStringLiteral("%1 differs: the backup has %2, the sensor %3")
                         .arg(QString::fromLatin1(w.name), QString::fromLatin1(w.values.join(' ')),
                              QString::fromLatin1(now.join(' '))));
        }
    }
    // The exit code is refused when any value differs or the write conversation did not end OK.
    return differ > 0 || written != kExitOk ? kExitRefused : kExitOk;
}

}  // namespace kelcli
