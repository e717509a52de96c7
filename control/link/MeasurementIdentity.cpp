#include "control/link/MeasurementIdentity.h"

#include <algorithm>

namespace kel {
namespace {

// The blanks QByteArray::simplified() takes for one.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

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

std::optional<ModelSerialView> measurementIdentityIn(QByteArrayView line)
{
    // Only the first three fields matter; the rest of a long line is not read.
    // A NUL ends the line as the log keeps it.
    QByteArrayView head = line.first(std::min<qsizetype>(line.size(), 256));
    if (const qsizetype nul = head.indexOf('\0'); nul >= 0)
        head = head.first(nul);
    QByteArrayView fields[3];
    qsizetype at = 0;
    for (QByteArrayView& field : fields) {
        while (at < head.size() && isSpace(head[at]))
            ++at;
        const qsizetype begin = at;
        while (at < head.size() && !isSpace(head[at]))
            ++at;
        if (at == begin)
            return std::nullopt;
        field = head.sliced(begin, at - begin);
    }
    if (fields[0] != "MEASUREMENT" || !identityWord(fields[1]) || !identityWord(fields[2]))
        return std::nullopt;
    return ModelSerialView{fields[1], fields[2]};
}

std::optional<ModelSerial> measurementIdentity(QByteArrayView line)
{
    const std::optional<ModelSerialView> id = measurementIdentityIn(line);
    if (!id)
        return std::nullopt;
    return ModelSerial{id->model.toByteArray(), id->serial.toByteArray()};
}

}  // namespace kel
