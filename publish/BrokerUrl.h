#pragma once
// Where readings go: `mqtt://HOST[:PORT]/ROOT` or `mqtts://HOST[:PORT]/ROOT`.
// ROOT is the first part of every topic; it may hold several levels but no
// wildcard, no NUL and no empty level, so no topic built on it can be read by
// a broker as a filter. User names and passwords never travel in the URL.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace kel::publish {

struct BrokerUrl {
    bool tls = false;
    QByteArray host;  // a name or an address (IPv6 without its brackets)
    quint16 port = 0;
    QByteArray root;  // without leading or trailing '/'

    static constexpr quint16 kPlainPort = 1883;
    static constexpr quint16 kTlsPort = 8883;

    // The URL written back in its canonical form.
    QString toString() const;
    friend bool operator==(const BrokerUrl&, const BrokerUrl&) = default;
};

// The URL, or nothing with `error` saying what is wrong with it.
std::optional<BrokerUrl> parseBrokerUrl(QStringView text, QString* error);

}  // namespace kel::publish
