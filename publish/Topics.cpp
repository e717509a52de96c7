/*
 * Builds MQTT topic names for one host and its sensors, and turns free text from people into a
 * single topic level. The constructor cleans the site and host once through topicSegment and joins
 * them under the root. Every getter then only appends fixed levels, so no getter can add a level
 * or a wildcard.
 */
#include "publish/Topics.h"

#include "publish/SensorName.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace kel::publish {

// The input is first cut to 4 * kMaxSegment (256) bytes. That cut never changes the result: any
// split character at the end comes after at least 64 whole characters, and those already fill the
// 64-byte output.
QByteArray topicSegment(QByteArrayView text)
{
    // Invalid UTF-8 turns into U+FFFD here and into '_' below.
    const QString decoded = QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 4 * kMaxSegment)));
    QByteArray out;
    for (const char32_t u : decoded.toUcs4()) {
        // u < 0x21 covers NUL, every C0 control and the plain space in one test.
        const bool bad = u < 0x21 || u == 0x7f || u == '+' || u == '#' || u == '/' || u == 0xfffd
            || QChar::isSpace(u) || QChar::category(u) == QChar::Other_Control
            || QChar::category(u) == QChar::Other_Format;
        const QByteArray piece = bad ? QByteArray("_") : QString::fromUcs4(&u, 1).toUtf8();
        // Stopping here, rather than skipping the piece, keeps a multi-byte character whole. For
        // example, with 63 bytes written, a 2-byte 'é' ends the segment at 63 bytes.
        if (out.size() + piece.size() > kMaxSegment)
            break;
        out += piece;
    }
    // Every character adds at least one byte, so this only happens when the decoded text is empty.
    if (out.isEmpty())
        out = "unknown";
    return out;
}

Topics::Topics(QByteArray root, QByteArrayView site, QByteArrayView host)
    : siteRoot_(root + '/' + topicSegment(site)), host_(topicSegment(host))
{
}

QByteArray Topics::hostStatus() const
{
    return siteRoot_ + '/' + host_ + "/status";
}

QByteArray Topics::sensor(QByteArrayView model, QByteArrayView serial, const char* leaf) const
{
    // One level, named as the sensor's files are: it cannot add a level or a
    // wildcard, and two sensors never share it.
    return siteRoot_ + "/optode/" + sensorName(model, serial) + '/' + leaf;
}

QByteArray Topics::sensorMeta(QByteArrayView model, QByteArrayView serial) const
{
    return sensor(model, serial, "meta");
}

QByteArray Topics::sensorStatus(QByteArrayView model, QByteArrayView serial) const
{
    return sensor(model, serial, "status");
}

QByteArray Topics::sensorData(QByteArrayView model, QByteArrayView serial) const
{
    return sensor(model, serial, "data");
}

// Only these three characters are reported. Blanks and controls are silently turned into '_' by
// topicSegment.
QString siteNameProblem(QStringView site)
{
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('+'), QLatin1Char('#')})
        if (site.contains(c))
            return QStringLiteral("The site name must not contain '/', '+' or '#': it is one level of the topics.");
    return QString();
}

}  // namespace kel::publish
