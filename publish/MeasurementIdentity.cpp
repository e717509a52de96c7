#include "publish/MeasurementIdentity.h"

#include <QList>

#include <algorithm>

namespace kel::publish {

bool identityWord(QByteArrayView word)
{
    if (word.isEmpty() || word.size() > 64)
        return false;
    for (char c : word) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ':')
            return false;
    }
    return true;
}

std::optional<ModelSerial> measurementIdentity(QByteArrayView line)
{
    // Only the first three fields matter; the rest of a long line is not read.
    // A NUL ends the line as the log keeps it.
    QByteArrayView head = line.first(std::min<qsizetype>(line.size(), 256));
    if (const qsizetype nul = head.indexOf('\0'); nul >= 0)
        head = head.first(nul);
    const QList<QByteArray> fields = head.toByteArray().simplified().split(' ');
    if (fields.size() < 3 || fields[0] != "MEASUREMENT" || !identityWord(fields[1]) || !identityWord(fields[2]))
        return std::nullopt;
    return ModelSerial{fields[1], fields[2]};
}

}  // namespace kel::publish
