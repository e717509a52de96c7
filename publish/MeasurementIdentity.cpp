#include "publish/MeasurementIdentity.h"

#include <QList>

#include <algorithm>

namespace kel::publish {

std::optional<ModelSerial> measurementIdentity(QByteArrayView line)
{
    // Only the first three fields matter; the rest of a long line is not read.
    const QList<QByteArray> fields = line.first(std::min<qsizetype>(line.size(), 256)).toByteArray().simplified().split(' ');
    if (fields.size() < 3 || fields[0] != "MEASUREMENT" || fields[1].isEmpty() || fields[2].isEmpty())
        return std::nullopt;
    return ModelSerial{fields[1], fields[2]};
}

}  // namespace kel::publish
