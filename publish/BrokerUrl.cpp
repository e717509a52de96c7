#include "publish/BrokerUrl.h"

#include <QHostAddress>

namespace kel::publish {

namespace {

// This limit applies to the trimmed text and is checked before any further scanning.
constexpr qsizetype kMaxUrl = 1024;

// The message is stored only when the caller passed somewhere to put it.
std::optional<BrokerUrl> fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

}  // namespace

QString BrokerUrl::toString() const
{
    const QString h = host.contains(':') ? QStringLiteral("[%1]").arg(QString::fromUtf8(host)) : QString::fromUtf8(host);
    return QStringLiteral("%1://%2:%3/%4")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h, QString::number(port), QString::fromUtf8(root));
}

std::optional<BrokerUrl> parseBrokerUrl(QStringView text, QString* error)
{
    const QString usage = QStringLiteral("expected mqtt://HOST[:PORT]/ROOT or mqtts://HOST[:PORT]/ROOT");
    // Whitespace at both ends is dropped before any check is made.
    const QString url = text.trimmed().toString();
    if (url.isEmpty())
        return fail(error, QStringLiteral("The broker URL is empty: %1.").arg(usage));
    if (url.size() > kMaxUrl)
        return fail(error, QStringLiteral("The broker URL is longer than %1 characters.").arg(kMaxUrl));
    if (url.contains(QChar(0)))
        return fail(error, QStringLiteral("The broker URL contains a NUL character."));

    BrokerUrl out;
    QStringView rest;
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    const QString scheme = schemeEnd < 0 ? QString() : url.left(schemeEnd).toLower();
    if (scheme == QStringLiteral("mqtt"))
        out.tls = false;
    else if (scheme == QStringLiteral("mqtts"))
        out.tls = true;
    else
        return fail(error, QStringLiteral("The broker URL \"%1\" has no mqtt:// or mqtts:// scheme: %2.").arg(url, usage));
    rest = QStringView(url).mid(schemeEnd + 3);

    // The authority runs up to the first slash. With no slash the root stays empty and is refused
    // further down.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QStringView authority = slash < 0 ? rest : rest.left(slash);
    QStringView root = slash < 0 ? QStringView() : rest.mid(slash + 1);

    // A '@' anywhere in the authority is refused, whether or not a password follows it.
    if (authority.contains(QLatin1Char('@')))
        return fail(error, QStringLiteral("The broker URL must not hold a user name or password; give them in "
                                          "KEL_MQTT_USERNAME and KEL_MQTT_PASSWORD or in a credentials file."));
    QStringView host = authority;
    QStringView port;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(error, QStringLiteral("The broker address in \"%1\" has no closing ']'.").arg(url));
        // For "[::1]:1884" the host becomes "::1" and the port "1884"; the brackets themselves are
        // not stored.
        host = authority.mid(1, close - 1);
        if (QHostAddress(host.toString()).protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, QStringLiteral("\"%1\" in brackets is not an IPv6 address.").arg(host.toString()));
        const QStringView after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return fail(error, QStringLiteral("Unexpected text after the broker address in \"%1\".").arg(url));
            port = after.mid(1);
            if (port.isEmpty())
                return fail(error, QStringLiteral("The port in \"%1\" is empty.").arg(url));
        }
    } else {
        // One colon sets the port off; more are an IPv6 address, which must
        // be bracketed, or else its last group would be read as the port.
        if (authority.count(QLatin1Char(':')) > 1)
            return fail(error, QStringLiteral("An IPv6 address in a broker URL must be in brackets: "
                                              "mqtt://[%1]/ROOT or mqtt://[%1]:PORT/ROOT.")
                                   .arg(authority.toString()));
        // At most one colon is left at this point. "host:1883" splits into host and port, and
        // "host:" is refused because its port is empty.
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            host = authority.left(colon);
            port = authority.mid(colon + 1);
            if (port.isEmpty())
                return fail(error, QStringLiteral("The port in \"%1\" is empty.").arg(url));
        }
    }
    if (host.isEmpty())
        return fail(error, QStringLiteral("The broker URL \"%1\" names no host: %2.").arg(url, usage));
    // These characters would break the URL's structure when it is printed again, so they are
    // refused here.
    for (QChar c : host)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return fail(error, QStringLiteral("The host name in \"%1\" is not valid.").arg(url));
    out.host = host.toUtf8();

    if (port.isEmpty()) {
        // When no port is given, the scheme decides the default.
        out.port = out.tls ? BrokerUrl::kTlsPort : BrokerUrl::kPlainPort;
    } else {
        // The limit of five characters keeps toInt in range. "+80" and " 80" fail the digit check,
        // "00080" is read as 80, and 0 and 65536 fall outside the range.
        bool digits = port.size() <= 5;
        for (QChar c : port)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int value = digits ? port.toInt() : 0;
        if (value < 1 || value > 65535)
            return fail(error, QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(port.toString()));
        out.port = quint16(value);
    }

    // Trailing slashes are dropped, so "a/b//" becomes "a/b", while "/" alone leaves nothing and
    // is refused.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty())
        return fail(error, QStringLiteral("The broker URL \"%1\" has no topic root after the host: %2.").arg(url, usage));
    // '+' and '#' are MQTT wildcards, which cannot be part of a topic that is published to.
    if (root.contains(QLatin1Char('+')) || root.contains(QLatin1Char('#')))
        return fail(error, QStringLiteral("The topic root \"%1\" must not contain '+' or '#'.").arg(root.toString()));
    if (root.startsWith(QLatin1Char('$')))
        return fail(error, QStringLiteral("The topic root \"%1\" must not start with '$': such topics belong to the broker.")
                               .arg(root.toString()));
    if (root.startsWith(QLatin1Char('/')) || root.contains(QStringLiteral("//")))
        return fail(error, QStringLiteral("The topic root \"%1\" has an empty level.").arg(root.toString()));
    // Bytes below 0x20 and DEL are refused; characters beyond ASCII pass through and are stored as
    // UTF-8.
    for (QChar c : root)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return fail(error, QStringLiteral("The topic root contains a control character."));
    out.root = root.toUtf8();
    return out;
}

}  // namespace kel::publish
