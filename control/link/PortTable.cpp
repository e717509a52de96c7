/*
 * Maps the port numbers users type (1..19) to device paths and descriptions, all kept in one
 * mutex-guarded list reached through instance(). On Windows a number comes straight from the
 * "COMn" name and devicePath() rebuilds that name, so the list only remembers descriptions.
 * Elsewhere addExplicit() hands a new path the next free slot, and refresh() feeds it the system's
 * devices sorted by path, so a path keeps the number it first got. description() and itemText()
 * read the same list on every platform.
 */
#include "control/link/PortTable.h"

#include <QMutexLocker>
#include <QSerialPortInfo>

#include <algorithm>

int PortTable::numberNamed(QStringView name)
{
    // "COM" is stripped only when something follows it. "com12" gives 12, "COM" alone gives 0, and
    // "123" gives 0 because three digits are taken as a device path.
    if (name.size() > 3 && name.first(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0)
        name = name.sliced(3);
    if (name.isEmpty() || name.size() > 2)
        return 0;
    int number = 0;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9')
            return 0;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

PortTable& PortTable::instance()
{
    // Built on first use and shared by every caller in the process.
    static PortTable table;
    return table;
}

#ifdef Q_OS_WIN

// On Windows the number is the system's own: port n is "COMn".
namespace {
int comNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = name.mid(3).toInt(&ok);
    // "COM3" gives 3. "COM20" and "COMx" give 0.
    return ok && n >= 1 && n <= PortTable::kMaxPort ? n : 0;
}
}  // namespace

int PortTable::addExplicit(const QString& devicePath, const QString& description)
{
    const int n = comNumber(devicePath);
    // Without a description nothing is stored, yet the number is still returned.
    if (n > 0 && !description.isEmpty()) {
        QMutexLocker lock(&mutex_);
        // The list grows so that slot n - 1 exists; the skipped slots keep an empty path.
        if (entries_.size() < n)
            entries_.resize(n);
        entries_[n - 1] = {devicePath, description};
    }
    return n;
}

void PortTable::refresh()
{
    const auto ports = QSerialPortInfo::availablePorts();
    QMutexLocker lock(&mutex_);
    for (const QSerialPortInfo& info : ports) {
        const int n = comNumber(info.portName());
        if (n == 0)
            continue;
        if (entries_.size() < n)
            entries_.resize(n);
        // A port seen again overwrites its slot, so its description stays current.
        entries_[n - 1] = {info.portName(), info.description()};
    }
}

QString PortTable::devicePath(int number) const
{
    if (number < 1 || number > kMaxPort)
        return {};
    return QStringLiteral("COM%1").arg(number);
}

int PortTable::numberOf(const QString& devicePath) const
{
    return comNumber(devicePath);
}

QList<int> PortTable::numbers() const
{
    QMutexLocker lock(&mutex_);
    QList<int> result;
    for (int i = 0; i < entries_.size(); ++i)
        if (!entries_[i].path.isEmpty())
            result.append(i + 1);
    return result;
}

#else

int PortTable::addExplicit(const QString& devicePath, const QString& description)
{
    if (devicePath.isEmpty())
        return 0;
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].path == devicePath) {
            // A path already known keeps its number and only gains a description if it had none.
            if (entries_[i].description.isEmpty())
                entries_[i].description = description;
            return i + 1;
        }
    }
    // Each number is a list position plus one, so once 19 paths are known no new path gets one.
    if (entries_.size() >= kMaxPort)
        return 0;
    entries_.append({devicePath, description});
    return int(entries_.size());
}

void PortTable::refresh()
{
    // Asked outside the lock: the system query may take a while.
    auto ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.systemLocation() < b.systemLocation();
    });
    for (const QSerialPortInfo& info : ports)
        addExplicit(info.systemLocation(), info.description());
}

QString PortTable::devicePath(int number) const
{
    QMutexLocker lock(&mutex_);
    if (number < 1 || number > entries_.size())
        return {};
    return entries_[number - 1].path;
}

int PortTable::numberOf(const QString& devicePath) const
{
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].path == devicePath)
            return i + 1;
    return 0;
}

QList<int> PortTable::numbers() const
{
    QMutexLocker lock(&mutex_);
    QList<int> result;
    for (int i = 0; i < entries_.size(); ++i)
        result.append(i + 1);
    return result;
}

#endif

QString PortTable::description(int number) const
{
    QMutexLocker lock(&mutex_);
    if (number < 1 || number > entries_.size())
        return {};
    return entries_[number - 1].description;
}

QString PortTable::itemText(int number) const
{
    // For number 3 this gives "COM3  /dev/ttyUSB0", followed by " (description)" when one is
    // known.
    QString text = QStringLiteral("COM%1  %2").arg(number).arg(devicePath(number));
    const QString desc = description(number);
    if (!desc.isEmpty())
        text += QStringLiteral(" (%1)").arg(desc);
    return text;
}
