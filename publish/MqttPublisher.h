#pragma once
// Publishes what a host tells it about its sensors to an MQTT broker, on the
// user-interface thread and without threads of its own: libmosquitto's socket
// is watched by a read notifier and, only while libmosquitto has bytes to
// send, a write notifier; a one-second timer runs its keep-alive. The
// notifiers belong to one socket: every (re)connect makes new ones.
//
// Readings go through a bounded queue and at most `maxInflight` of them are
// handed to libmosquitto at a time, so neither can grow without limit. A
// reading leaves the queue for good only when the broker confirmed it (QoS 1
// PUBACK); when the connection drops, the unconfirmed ones go back to the
// front of the queue and are sent again after the reconnect (a subscriber may
// then see one twice: `seq` tells). The host's local log stays the durable
// copy.

#include "publish/BrokerResolver.h"
#include "publish/BrokerUrl.h"
#include "publish/Credentials.h"
#include "publish/PendingQueue.h"
#include "publish/SensorFeed.h"
#include "publish/Topics.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct mosquitto;

namespace kel::publish {

struct PublisherSettings {
    BrokerUrl broker;               // from parseBrokerUrl
    QString caFile;                 // mqtts://: CA certificates (PEM); empty: the system's
    QByteArray site;                // empty: the machine's host name
    QByteArray host;                // empty: the machine's host name
    QByteArray clientId;            // empty: "kel-SITE-HOST[-INSTANCE]"; fixed, so the broker keeps the session
    // What tells this publisher from others on the same host and site (the
    // ports a process watches): the default client id ends in a short digest
    // of it, so two processes never take over each other's session.
    QByteArray instance;
    std::optional<Credentials> credentials;  // empty: anonymous
    std::size_t queueLimit = 10000;            // readings kept while the broker is away
    int maxInflight = 20;                     // readings handed to libmosquitto, not yet confirmed
    int keepAliveSeconds = 30;
    // Waits between connection attempts: the first, doubling up to the last.
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{30000};
    // A connection attempt that has not been answered by then is given up.
    std::chrono::milliseconds connectTimeout{20000};
    // At most this many sensors are published; readings of further ones are
    // counted as dropped.
    std::size_t maxSensors = 256;
    // How the broker's name becomes addresses; empty: the system's resolver.
    Resolver resolver;
};

class TlsContext;

class MqttPublisher : public QObject, public SensorFeed {
    Q_OBJECT
public:
    enum class State {
        Stopped,     // not started, or stopped
        Connecting,  // an attempt is under way
        Connected,   // the broker accepted the session
        Waiting,     // the last attempt failed or the connection dropped; retrying later
    };
    Q_ENUM(State)

    explicit MqttPublisher(PublisherSettings settings, QObject* parent = nullptr);
    // Tells the broker this host goes offline (when connected) and closes.
    ~MqttPublisher() override;

    // Sets up the client and starts connecting. False with `error` when the
    // settings cannot work (a CA file that cannot be read, ...); a broker that
    // cannot be reached is not an error: it is retried.
    bool start(QString* error);
    // Publishes the host offline, disconnects and stops retrying. Readings
    // still queued stay queued until start() is called again.
    void stop();

    State state() const { return state_; }
    QString stateText() const { return stateText_; }
    // Readings dropped because the queue was full, over this publisher's life.
    quint64 droppedCount() const { return queue_.dropped() + droppedUnknown_; }
    // Readings waiting to be handed to the broker, and handed but not confirmed.
    std::size_t queuedCount() const { return queue_.size(); }
    std::size_t inflightCount() const { return inflight_.size(); }
    const PublisherSettings& settings() const { return settings_; }
    const Topics& topics() const { return topics_; }

    // SensorFeed
    void sensorIdentified(const SensorIdentity& sensor, int intervalSeconds) override;
    void sensorReading(const SensorIdentity& sensor, const Reading& reading, const QDateTime& arrivedUtc) override;
    void sensorStateChanged(const SensorIdentity& sensor, SensorState state) override;

    static QString stateName(State state);

signals:
    // Every change of the connection, with a sentence for people ("Connected
    // to mqtt://broker:1883/lab.", "Broker unreachable (Connection refused);
    // retrying in 4 s.").
    void stateChanged(kel::publish::MqttPublisher::State state, const QString& text);
    // Readings were dropped because the queue was full; `total` over the
    // publisher's life. Emitted at most once a second.
    void readingsDropped(quint64 total);

private:
    struct Sensor {
        SensorIdentity identity;
        int intervalSeconds = -1;
        SensorState state = SensorState::Online;
        quint64 seq = 0;
    };

    // libmosquitto's callbacks (called inside loop_read/loop_write).
    static void onConnectCb(mosquitto*, void* self, int rc);
    static void onDisconnectCb(mosquitto*, void* self, int rc);
    static void onPublishCb(mosquitto*, void* self, int mid);

    // One connection attempt: the broker's addresses (looked up off the
    // event loop when the URL names it), each tried in turn until one
    // answers; the wait before the next attempt comes only after the last.
    void connectNow();
    void resolved(quint64 attempt, const Resolution& resolution);
    void connectNext();
    void connected(int rc);
    // The socket failed or closed, `why` in a few words: the next address of
    // an attempt under way, or a lost connection.
    void socketFailed(const QString& why);
    QString failureText(int rc);
    void scheduleRetry(const QString& reason);
    void watchSocket();
    void unwatchSocket();
    void onReadable();
    void onWritable();
    // One read or write step of libmosquitto; a failure is a lost connection.
    void loopStep(int (*step)(mosquitto*, int));
    void onTick();
    void updateWriteInterest();
    void confirmed(int mid);
    void pump();
    void setState(State state, const QString& text);
    void noteDrops(std::size_t count);
    bool publishNow(const QByteArray& topic, const QByteArray& payload, bool retain, int* mid = nullptr);
    void publishSensorHeader(const Sensor& sensor, std::size_t index);
    void publishSensorStatus(const Sensor& sensor, std::size_t index);
    std::optional<std::size_t> sensorIndex(const SensorIdentity& identity, bool add);

    PublisherSettings settings_;
    Topics topics_;
    mosquitto* mosq_ = nullptr;
    State state_ = State::Stopped;
    QString stateText_;
    bool started_ = false;
    std::unique_ptr<TlsContext> tls_;
    quint64 attempt_ = 0;             // tells answers for attempts given up since
    QList<QHostAddress> addresses_;   // of the attempt under way
    qsizetype nextAddress_ = 0;
    QString address_;                 // the one being tried
    QStringList attemptErrors_;       // what each address of the attempt said
    bool socketLive_ = false;         // a socket whose failure is still to be handled
    QString libraryError_;            // libmosquitto's last error line

    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer tick_;
    QTimer retry_;
    QTimer connectTimeout_;
    std::chrono::milliseconds nextRetry_;

    std::vector<Sensor> sensors_;
    PendingQueue queue_;
    // Handed to libmosquitto, not yet confirmed, with their message ids, in
    // the order they were handed over.
    std::vector<std::pair<int, PendingMessage>> inflight_;
    quint64 droppedUnknown_ = 0;
    bool dropsToReport_ = false;
};

}  // namespace kel::publish
