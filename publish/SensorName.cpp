/*
 * Builds the MODEL-SERIAL name. appendPart escapes each part and shortens it, and '-' joins the
 * two parts. sensorNameIsPlain builds the name and checks whether it is just the raw model and
 * serial joined by '-'.
 */
#include "publish/SensorName.h"

#include <QCryptographicHash>

namespace kel::publish {

namespace {

constexpr qsizetype kMaxPart = 32;

void appendPart(QByteArray& out, QByteArrayView word, bool model)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // Only the first kMaxPart bytes are written. The hash of the whole part keeps apart two long
    // parts that differ only after byte 32.
    const QByteArrayView kept = word.first(std::min(word.size(), kMaxPart));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const auto c = static_cast<unsigned char>(kept[i]);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'
            || (c == '.' && i > 0) || (c == '-' && !model);
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (word.size() > kMaxPart)
        out += '~' + QCryptographicHash::hash(word, QCryptographicHash::Sha1).toHex().left(8);
}

}  // namespace

QByteArray sensorName(QByteArrayView model, QByteArrayView serial)
{
    QByteArray out;
    out.reserve(model.size() + serial.size() + 1);
    appendPart(out, model, true);
    out += '-';
    appendPart(out, serial, false);
    return out;
}

bool sensorNameIsPlain(QByteArrayView model, QByteArrayView serial)
{
    const QByteArray name = sensorName(model, serial);
    // Any escape or shortening makes the name longer than the raw parts. For example, model "48/1"
    // becomes "48%2F1", 6 bytes instead of 4, so the result is false.
    return name.size() == model.size() + 1 + serial.size() && name.startsWith(model) && name.endsWith(serial);
}

}  // namespace kel::publish
