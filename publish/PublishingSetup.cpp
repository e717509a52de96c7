/*
 * Turns a user's publishing request into PublisherSettings in a fixed order: parse the broker URL,
 * check the site name, then load the credentials. The first step that fails ends the call,
 * returning no settings and putting its reason in error when error is given.
 */
#include "publish/PublishingSetup.h"

#include "publish/BrokerUrl.h"
#include "publish/Credentials.h"
#include "publish/Topics.h"

namespace kel::publish {

std::optional<PublisherSettings> publisherSettings(const PublishingRequest& request,
                                                   const QProcessEnvironment& environment, QString* error)
{
    QString why;
    // fail writes the reason only when the caller passed a pointer for it.
    auto fail = [&](const QString& text) -> std::optional<PublisherSettings> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const auto url = parseBrokerUrl(request.brokerUrl, &why);
    if (!url)
        return fail(why);
    if (const QString problem = siteNameProblem(request.site); !problem.isEmpty())
        return fail(problem);
    PublisherSettings settings;
    settings.broker = *url;
    // A CA file is kept only for a TLS URL; otherwise it is left empty.
    settings.caFile = url->tls ? request.caFile : QString();  // kept in the viewer's settings for mqtts://
    settings.site = request.site.toUtf8();
    // The watched devices, joined by newlines, become the instance text.
    settings.instance = request.devices.join('\n');
    settings.credentials = loadCredentials(request.credentialsFile, environment, &why);
    // loadCredentials reports a failure through why, and any non-empty reason here ends the call.
    if (!why.isEmpty())
        return fail(why);
    return settings;
}

}  // namespace kel::publish
