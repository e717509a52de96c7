#pragma once
// The publisher's settings as a host's user gives them, made the same way for
// every host: the broker URL parsed, the site as UTF-8, the credentials from
// a file or the environment, and the devices the process watches, which make
// its client id its own (two processes on one host and site would otherwise
// take each other's session at the broker, back and forth).

#include "publish/MqttPublisher.h"

#include <QByteArrayList>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace kel::publish {

struct PublishingRequest {
    QString brokerUrl;
    QString caFile;            // mqtts:// only (else not used); empty: the system's CA certificates
    QString site;              // empty: the machine's host name
    QString credentialsFile;   // empty: KEL_MQTT_USERNAME / KEL_MQTT_PASSWORD, if set
    // What this process watches (its ports, as the user named them): a
    // digest of them ends the client id. Empty: "kel-SITE-HOST" alone.
    QByteArrayList devices;
};

// Nothing and `error` when the settings cannot work (a URL that does not
// parse, a site name with '/', a credentials file others may read, ...).
std::optional<PublisherSettings> publisherSettings(const PublishingRequest& request,
                                                   const QProcessEnvironment& environment, QString* error);

}  // namespace kel::publish
