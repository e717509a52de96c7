#pragma once
// monitor --mqtt: the publisher the command line describes. Its connection
// state and the readings it had to drop reach standard error and the event
// stream; the readings themselves come from the monitor as a feed.

#include "publish/MqttPublisher.h"
#include "tools/kelcli/CliOptions.h"

#include <functional>
#include <memory>

namespace kelcli {

// The settings from --mqtt, --mqtt-ca, --mqtt-credentials, --site and the
// environment's KEL_MQTT_USERNAME / KEL_MQTT_PASSWORD. Nothing and `error`
// when they cannot work (a credentials file others may read, ...).
std::optional<kel::publish::PublisherSettings> publisherSettings(const Options& options, QString* error);

// Started, and telling its news through `event` (a JSON event line) and
// standard error. Nothing and `error` when it cannot start (an unreadable CA
// file); a broker that cannot be reached yet is retried, not an error.
std::unique_ptr<kel::publish::MqttPublisher> startPublisher(const Options& options,
                                                            std::function<void(const QByteArray&)> event,
                                                            QString* error);

}  // namespace kelcli
