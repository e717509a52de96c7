/*
 * Turns the command line's broker options into publisher settings and starts an MQTT publisher.
 * The publisher's state changes, dropped readings and refused readings are reported on stderr.
 * With JSON output they are also passed to the caller's event callback as publishing events. Every
 * connection uses the publisher as its context, so it lasts only as long as that publisher.
 */
#include "tools/kelcli/Publishing.h"

#include "publish/BrokerUrl.h"
#include "publish/PublishingSetup.h"
#include "tools/kelcli/Console.h"
#include "tools/kelcli/JsonEvents.h"

#include <QDateTime>
#include <QFile>
#include <QProcessEnvironment>

namespace kelcli {

// Returns nothing, with *error filled, when the request and the environment give no usable
// settings.
std::optional<kel::publish::PublisherSettings> publisherSettings(const Options& options, QString* error)
{
    kel::publish::PublishingRequest request;
    // The URL and the site are the command line's bytes, UTF-8 as topics are.
    request.brokerUrl = QString::fromUtf8(options.mqttUrl);
    request.site = QString::fromUtf8(options.site);
    // File names are decoded from the local 8-bit encoding, unlike the URL and site.
    request.caFile = QFile::decodeName(options.mqttCa);
    request.credentialsFile = QFile::decodeName(options.mqttCredentials);
    // One process per port (kelcli@.service) must not share a client id.
    request.devices = options.simulate ? QByteArrayList{"simulated" + QByteArray::number(options.simulateCount)}
                                       : options.ports;
    return kel::publish::publisherSettings(request, QProcessEnvironment::systemEnvironment(), error);
}

std::unique_ptr<kel::publish::MqttPublisher> startPublisher(const Options& options,
                                                            std::function<void(const QByteArray&)> event,
                                                            QString* error)
{
    using kel::publish::MqttPublisher;
    // The error was already written by publisherSettings.
    auto settings = publisherSettings(options, error);
    if (!settings)
        return nullptr;
    auto publisher = std::make_unique<MqttPublisher>(std::move(*settings));
    const bool json = options.format == Format::Json;
    QObject::connect(publisher.get(), &MqttPublisher::stateChanged, publisher.get(),
                     [event, json](MqttPublisher::State state, const QString& text) {
                         printErr(QStringLiteral("MQTT: ") + text);
                         if (json)
                             event(publishingEvent(MqttPublisher::stateName(state).toUtf8(), text.toUtf8(),
                                                   QDateTime::currentMSecsSinceEpoch()));
                     });
    // Losses come at most once per noticeEvery (10 s), with the total.
    const QString kept = options.logFile.isEmpty() && options.logDir.isEmpty() ? QString()
                                                                               : QStringLiteral(" (the log keeps them all)");
    QObject::connect(publisher.get(), &MqttPublisher::readingsDropped, publisher.get(),
                     [event, json, kept, p = publisher.get()](quint64 total) {
                         // With total 120 and a queue limit of 100, this reads "120 reading(s)
                         // dropped so far: … longer than 100 readings wait for it", followed by
                         // the log suffix if set.
                         const QString text = QStringLiteral("%1 reading(s) dropped so far: the broker has been away "
                                                             "longer than %2 readings wait for it%3")
                                                  .arg(total)
                                                  .arg(p->settings().queueLimit)
                                                  .arg(kept);
                         printErr(QStringLiteral("MQTT: ") + text);
                         if (json)
                             event(publishingEvent(MqttPublisher::stateName(p->state()).toUtf8(), text.toUtf8(),
                                                   QDateTime::currentMSecsSinceEpoch(), "dropped", total));
                     });
    QObject::connect(publisher.get(), &MqttPublisher::readingsRefused, publisher.get(),
                     [event, json, kept, p = publisher.get()](quint64 total, const QString& reason) {
                         // The two-argument arg fills %2 with the reason and %3 with the log
                         // suffix in one pass.
                         const QString text = QStringLiteral("the broker refused %1 reading(s) so far: %2%3")
                                                  .arg(total)
                                                  .arg(reason, kept);
                         printErr(QStringLiteral("MQTT: ") + text);
                         if (json)
                             event(publishingEvent(MqttPublisher::stateName(p->state()).toUtf8(), text.toUtf8(),
                                                   QDateTime::currentMSecsSinceEpoch(), "refused", total));
                     });
    // If start fails, *error explains it, and the publisher is destroyed with its connections when
    // the unique_ptr goes out of scope.
    if (!publisher->start(error))
        return nullptr;
    return publisher;
}

}  // namespace kelcli
