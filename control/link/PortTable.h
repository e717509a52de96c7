#pragma once
// Port numbers 1..19 stay the user's vocabulary ("COM1".."COM19"). On Windows
// number n is COMn. Elsewhere this table numbers devices for the life of the
// process: devices named explicitly (a --port path, the built-in simulator)
// first, then the serial devices the system reports, ordered by path. A device
// keeps the number it got the first time it was seen.

#include <QMutex>
#include <QString>
#include <QStringList>

class PortTable {
public:
    static constexpr int kMaxPort = 19;

    // The table every port of this process uses.
    static PortTable& instance();

    // The port a command line or a typed name means: a port number as the
    // user knows the ports ("3" or "COM3", any case, one or two digits), or 0
    // when `name` is a device path ("/dev/ttyUSB0", also "123"). One rule for
    // every program's --port.
    static int numberNamed(QStringView name);

    // Gives `devicePath` a number (its old one if it has one); 0 when all 19 are taken.
    int addExplicit(const QString& devicePath, const QString& description = {});
    // Adds the system's serial devices not yet numbered, ordered by path.
    void refresh();
    // Device path of number n; empty when n is not in the table.
    QString devicePath(int number) const;
    QString description(int number) const;
    // Number of a device path, 0 when unknown.
    int numberOf(const QString& devicePath) const;
    // Numbers in use, ascending.
    QList<int> numbers() const;

    // "COM%i" plus two blanks, the device path and, if any, its description in brackets.
    QString itemText(int number) const;

private:
    struct Entry { QString path; QString description; };
    mutable QMutex mutex_;
    QList<Entry> entries_;  // entries_[n - 1] is port n
};
