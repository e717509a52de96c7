#include "publish/BrokerResolver.h"

#include <QHostInfo>

namespace kel::publish {

// Wraps QHostInfo::lookupHost in a Resolver. Whenever a Resolution has no addresses it carries an
// error, and this holds even when the lookup itself succeeded.
Resolver systemResolver()
{
    return [](const QString& name, QObject* context, std::function<void(const Resolution&)> done) {
        QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
            Resolution r;
            if (info.error() == QHostInfo::NoError)
                r.addresses = info.addresses();
            // A lookup that succeeds but returns no addresses reports "no address"; otherwise Qt's
            // own error text is used.
            if (r.addresses.isEmpty())
                r.error = info.error() == QHostInfo::NoError ? QStringLiteral("no address") : info.errorString();
            done(r);
        });
    };
}

}  // namespace kel::publish
