#pragma once
// Finding a broker's addresses from its name without holding up the event
// loop. The publisher connects to the addresses themselves, one after another
// in the order given, so nothing on the loop looks a name up again.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kel::publish {

struct Resolution {
    QList<QHostAddress> addresses;  // in the order they are to be tried
    QString error;                  // why there are none
};

// Looks `name` up off the calling thread and calls `done` later on the
// thread of `context`; never once `context` is gone.
using Resolver = std::function<void(const QString& name, QObject* context, std::function<void(const Resolution&)> done)>;

// The system's resolver (Qt's lookup threads over getaddrinfo): the order
// of its answers is the system's preference (IPv6 first where it is set up).
Resolver systemResolver();

}  // namespace kel::publish
