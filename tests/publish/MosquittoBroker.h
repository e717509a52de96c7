#pragma once
// A real Mosquitto broker for tests: its own process on 127.0.0.1 and a free
// port, persistence in the test's temporary folder, stopped by the process
// id it was started with (and restarted on the same port and folder, as a
// broker that went away and came back). And a subscriber: mosquitto_sub
// with a persistent session, collecting "topic payload" lines.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kel::test {

// The name the broker's test certificate is made out to (besides 127.0.0.1).
inline constexpr char kTlsName[] = "broker.kel.test";

class MosquittoBroker {
public:
    MosquittoBroker();
    ~MosquittoBroker();

    // Starts the broker (on the same port as before after a stop()); false
    // with `error` when it does not accept connections within 20 s.
    bool start(QString* error);
    // Stops the broker it started (SIGTERM, so it writes its persistence).
    void stop();
    // Kills it without a word (SIGKILL), as a crash or a power cut would.
    void kill();
    // Freezes it (SIGSTOP): connections stay open but nothing is answered;
    // resume() lets it go on.
    void pause();
    void resume();
    // From the next start() on, the broker's access list (mosquitto's
    // acl_file format); empty: everything allowed.
    void setAcl(const QByteArray& acl) { acl_ = acl; }
    bool running() const;
    // From the next start() on, also a TLS listener on a port of its own
    // with a certificate for 127.0.0.1 and kTlsName signed by a CA made for
    // the test.
    bool enableTls(QString* error);
    quint16 tlsPort() const { return tlsPort_; }
    QString caFile() const { return dir_.filePath("ca.crt"); }
    // A CA that signed nothing the broker has.
    QString otherCaFile() const { return dir_.filePath("other-ca.crt"); }

    quint16 port() const { return port_; }
    // "mqtt://127.0.0.1:PORT/<root>"
    QString url(const QString& root) const;
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    QByteArray acl_;
    std::unique_ptr<QProcess> process_;
};

struct Message {
    QByteArray topic;
    QByteArray payload;
};

class Subscriber {
public:
    // Subscribes to `filter` on `broker` with QoS 1 under the client id
    // `clientId` (a persistent session, so messages published while it was
    // away are delivered once it is back).
    Subscriber(const MosquittoBroker& broker, const QString& filter, const QString& clientId);
    ~Subscriber();

    // Waits until the broker confirmed the subscription.
    bool waitSubscribed(int timeoutMs = 20000);
    // Messages received so far (also serves pending output).
    QList<Message> messages();
    QList<Message> messagesOn(const QByteArray& topic);
    // Waits until `done(messages())` holds.
    bool waitFor(const std::function<bool(const QList<Message>&)>& done, int timeoutMs);
    // Subscriber output that was not a message (mosquitto_sub's debug lines).
    QByteArray log() const { return log_; }

private:
    void read();

    QProcess process_;
    QByteArray partial_;
    QByteArray log_;
    QList<Message> messages_;
    bool subscribed_ = false;
};

// The "seq" number of a data payload, or -1.
long long seqOf(const QByteArray& payload);
// The string value of `key` in a flat JSON payload, or a null QByteArray.
QByteArray fieldOf(const QByteArray& payload, const char* key);

}  // namespace kel::test
