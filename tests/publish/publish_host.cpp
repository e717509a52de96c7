// A host that publishes one sensor to a broker and runs until it is killed:
//   kel_publish_host URL SITE HOST
// It writes each connection state on a line of its own to standard output.

#include "publish/MqttPublisher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args.contains(QStringLiteral("--help"))) {
        std::fprintf(stderr, "usage: kel_publish_host URL SITE HOST\n");
        return 2;
    }
    QString error;
    const auto url = kel::publish::parseBrokerUrl(args[1], &error);
    if (!url) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    kel::publish::PublisherSettings settings;
    settings.broker = *url;
    settings.site = args[2].toUtf8();
    settings.host = args[3].toUtf8();
    kel::publish::MqttPublisher publisher(settings);
    QObject::connect(&publisher, &kel::publish::MqttPublisher::stateChanged,
                     [](kel::publish::MqttPublisher::State state, const QString& text) {
                         std::printf("%s %s\n", qPrintable(kel::publish::MqttPublisher::stateName(state)),
                                     qPrintable(text));
                         std::fflush(stdout);
                     });
    publisher.sensorIdentified({"/dev/ttyS0", "4821", "777"}, 2);
    if (!publisher.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
