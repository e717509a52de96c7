/*
 * Drives a libmosquitto client entirely from the Qt event loop. A connection attempt runs
 * connectNow, then a name lookup through the resolver when the host is not a literal address, then
 * connectNext over each address in turn. libmosquitto's callbacks are raised inside the read,
 * write and misc steps and lead to connected, socketFailed and confirmed. Readings enter through
 * the SensorFeed methods into queue_; pump moves them into inflight_ up to maxInflight, and
 * confirmed or socketFailed takes them out again. attempt_ grows on every attempt and on stop, and
 * each deferred answer compares it, so answers for abandoned attempts do nothing.
 */
#include "publish/MqttPublisher.h"

#include "publish/Payloads.h"
#include "publish/TlsContext.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSysInfo>

#include <mosquitto.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kel::publish {

namespace {

// libmosquitto's global set-up, once per process whichever thread comes first.
void initLibrary()
{
    // A function-local static is initialised exactly once even under concurrent first calls, which
    // gives the once-per-process guarantee.
    static const int once = [] {
        mosquitto_lib_init();
        return 0;
    }();
    (void)once;
}

// MOSQ_ERR_ERRNO leaves the reason in errno, so this must be called before anything else can
// change it.
QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// Used for both the site and the host defaults. An empty host name becomes "localhost", so no
// topic level is left empty.
QByteArray machineName()
{
    QByteArray name = QSysInfo::machineHostName().toUtf8();
    return name.isEmpty() ? QByteArray("localhost") : name;
}

// Fills in and bounds the settings before any member reads them. With site "lab", host "pc1" and
// no instance, the client id becomes "kel-" + topicSegment("lab") + "-" + topicSegment("pc1"). An
// instance adds "-" and the first 8 hex digits of its SHA-1. Out-of-range values are clamped:
// maxInflight 0 becomes 1, keep-alive 2 becomes 5, and firstRetry 5000 ms with lastRetry 1000 ms
// raises lastRetry to 5000 ms, so the doubling never starts above its ceiling.
PublisherSettings withDefaults(PublisherSettings s)
{
    if (s.host.isEmpty())
        s.host = machineName();
    if (s.site.isEmpty())
        s.site = machineName();
    if (s.clientId.isEmpty()) {
        s.clientId = "kel-" + topicSegment(s.site) + '-' + topicSegment(s.host);
        if (!s.instance.isEmpty())
            s.clientId += '-' + QCryptographicHash::hash(s.instance, QCryptographicHash::Sha1).toHex().left(8);
    }
    // Brokers must accept ids of 23 bytes; most take more. Longer ids are
    // cut, which keeps them fixed from run to run.
    s.clientId.truncate(128);
    s.maxInflight = std::clamp(s.maxInflight, 1, 1000);
    s.keepAliveSeconds = std::clamp(s.keepAliveSeconds, 5, 3600);
    if (s.firstRetry.count() < 1)
        s.firstRetry = std::chrono::milliseconds(1);
    s.lastRetry = std::max(s.lastRetry, s.firstRetry);
    s.maxSensors = std::clamp<std::size_t>(s.maxSensors, 1, 4096);
    if (!s.resolver)
        s.resolver = systemResolver();
    return s;
}

// For state texts: 4000 ms gives "4 s" and 1500 ms gives "1.5 s".
QString seconds(std::chrono::milliseconds ms)
{
    if (ms.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms.count() / 1000);
    return QStringLiteral("%1 s").arg(double(ms.count()) / 1000.0, 0, 'f', 1);
}

}  // namespace

// settings_ is declared first, so it already holds the defaults when topics_, nextRetry_ and
// queue_ are built from it. The time-out lambda goes through socketFailed, which ignores it once
// socketLive_ is false.
MqttPublisher::MqttPublisher(PublisherSettings settings, QObject* parent)
    : QObject(parent), settings_(withDefaults(std::move(settings))),
      topics_(settings_.broker.root, settings_.site, settings_.host), nextRetry_(settings_.firstRetry),
      queue_(settings_.queueLimit)
{
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &MqttPublisher::onTick);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &MqttPublisher::connectNow);
    connectTimeout_.setSingleShot(true);
    connect(&connectTimeout_, &QTimer::timeout, this, [this] {
        socketFailed(QStringLiteral("no answer within %1").arg(seconds(settings_.connectTimeout)));
    });
}

// stop() needs mosq_ to say goodbye, so the client is destroyed only after it.
MqttPublisher::~MqttPublisher()
{
    stop();
    if (mosq_)
        mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

QString MqttPublisher::stateName(State state)
{
    switch (state) {
    case State::Stopped: return QStringLiteral("stopped");
    case State::Connecting: return QStringLiteral("connecting");
    case State::Connected: return QStringLiteral("connected");
    case State::Waiting: return QStringLiteral("waiting");
    }
    return QString();
}

// Returns true at once while already started. The client is made on the first start only and kept
// across stop and start, so it keeps its fixed id and its unsent state. clean_session=false asks
// the broker to keep the session for that id. Any set-up failure destroys the half-built client
// and leaves mosq_ null, so the next start builds it again from scratch.
bool MqttPublisher::start(QString* error)
{
    if (started_)
        return true;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (settings_.broker.host.isEmpty() || settings_.broker.root.isEmpty())
        return fail(QStringLiteral("No broker URL to publish to."));
    if (!mosq_) {
        initLibrary();
        mosq_ = mosquitto_new(settings_.clientId.constData(), /*clean_session=*/false, this);
        if (!mosq_)
            return fail(QStringLiteral("Cannot make an MQTT client: %1").arg(errorText(MOSQ_ERR_ERRNO)));
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Readings are small and few: each goes out at once instead of
        // waiting for the acknowledgement of the one before.
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_max_inflight_messages_set(mosq_, unsigned(settings_.maxInflight));
        // The Last Will is the retained, QoS 1 offline status on the host's status topic. The
        // broker sends it if the connection ends without a DISCONNECT.
        const QByteArray will = hostStatusPayload(false);
        const QByteArray willTopic = topics_.hostStatus();
        int rc = mosquitto_will_set(mosq_, willTopic.constData(), int(will.size()), will.constData(), 1, true);
        if (rc == MOSQ_ERR_SUCCESS && settings_.credentials)
            rc = mosquitto_username_pw_set(mosq_, settings_.credentials->username.constData(),
                                           settings_.credentials->password.constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString why = errorText(rc);
            mosquitto_destroy(mosq_);
            mosq_ = nullptr;
            return fail(QStringLiteral("Cannot set up the MQTT client: %1").arg(why));
        }
        if (settings_.broker.tls) {
            // libmosquitto is handed addresses, so the certificate is checked
            // by a context of ours against the name from the URL.
            QString why;
            tls_ = TlsContext::make(settings_.caFile, settings_.broker.host, &why);
            if (tls_) {
                // With MOSQ_OPT_SSL_CTX_WITH_DEFAULTS set to 0, libmosquitto uses the given
                // context without adding its own defaults to it.
                rc = mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_->context());
                if (rc == MOSQ_ERR_SUCCESS)
                    rc = mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
                if (rc != MOSQ_ERR_SUCCESS)
                    why = QStringLiteral("Cannot set up TLS: %1").arg(errorText(rc));
            }
            if (!tls_ || rc != MOSQ_ERR_SUCCESS) {
                mosquitto_destroy(mosq_);
                mosq_ = nullptr;
                tls_.reset();
                return fail(why);
            }
        }
        // Keeps only the latest error-level line. failureText uses it to explain a TLS failure
        // that gives no certificate reason.
        mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* text) {
            if (level == MOSQ_LOG_ERR && text)
                static_cast<MqttPublisher*>(self)->libraryError_ = QString::fromUtf8(text);
        });
        mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnectCb);
        mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnectCb);
        mosquitto_publish_callback_set(mosq_, &MqttPublisher::onPublishCb);
    }
    // The backoff is reset and the tick started before the first attempt, so keep-alive and drop
    // reports run from the start.
    started_ = true;
    nextRetry_ = settings_.firstRetry;
    tick_.start();
    connectNow();
    return true;
}

void MqttPublisher::stop()
{
    if (!started_)
        return;
    started_ = false;
    // Also done before the goodbye below, so a disconnect callback raised by loop_write finds
    // socketLive_ and started_ false and does nothing.
    ++attempt_;  // an answer still to come is for nobody
    socketLive_ = false;
    retry_.stop();
    connectTimeout_.stop();
    tick_.stop();
    if (state_ == State::Connected) {
        // A clean goodbye: the broker does not send the Last Will for it, so
        // the offline state is published here, then the socket is given a
        // moment to carry it and the DISCONNECT out.
        publishNow(topics_.hostStatus(), hostStatusPayload(false), true);
        mosquitto_disconnect(mosq_);
        // At most 100 rounds of a 10 ms poll, about one second, while libmosquitto still has bytes
        // to write.
        for (int i = 0; i < 100 && mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_); ++i) {
            pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
            if (::poll(&p, 1, 10) > 0 && mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    unwatchSocket();
    std::vector<PendingMessage> back;
    for (auto& [mid, message] : inflight_)
        back.push_back(std::move(message));
    inflight_.clear();
    // The unconfirmed readings go ahead of the queued ones. Whatever count requeueFront returns is
    // flagged for the next drop report.
    noteDrops(queue_.requeueFront(std::move(back)));
    setState(State::Stopped, QStringLiteral("Publishing stopped."));
}

// Each call starts a fresh attempt: a new attempt_ number, no addresses yet and an empty list of
// per-address errors.
void MqttPublisher::connectNow()
{
    if (!started_ || !mosq_)
        return;
    ++attempt_;
    addresses_.clear();
    nextAddress_ = 0;
    attemptErrors_.clear();
    setState(State::Connecting, QStringLiteral("Connecting to %1...").arg(settings_.broker.toString()));
    const QString host = QString::fromUtf8(settings_.broker.host);
    QHostAddress literal;
    // A literal address skips the resolver and is tried at once as the attempt's only address.
    if (literal.setAddress(host)) {
        addresses_ = {literal};
        connectNext();
        return;
    }
    // A name is looked up off this thread: a resolver that does not answer
    // (a ship without its name server) must not hold up the readings or the
    // window for its time-outs. libmosquitto then gets the addresses only.
    settings_.resolver(host, this, [this, attempt = attempt_](const Resolution& r) { resolved(attempt, r); });
}

void MqttPublisher::resolved(quint64 attempt, const Resolution& resolution)
{
    // The state check also drops an answer that comes after the attempt has already moved to
    // Waiting or Connected.
    if (attempt != attempt_ || !started_ || !mosq_ || state_ != State::Connecting)
        return;  // an answer for an attempt given up since
    if (resolution.addresses.isEmpty()) {
        scheduleRetry(QStringLiteral("Cannot find the broker %1 (%2)")
                          .arg(QString::fromUtf8(settings_.broker.host), resolution.error));
        return;
    }
    addresses_ = resolution.addresses;
    connectNext();
}

void MqttPublisher::connectNext()
{
    if (!started_ || !mosq_ || state_ != State::Connecting)
        return;
    // Every address has failed, so the single wait before the next attempt comes now, with each
    // address's reason joined by "; ".
    if (nextAddress_ >= addresses_.size()) {
        scheduleRetry(QStringLiteral("Cannot reach the broker at %1 (%2)")
                          .arg(settings_.broker.toString(), attemptErrors_.join(QStringLiteral("; "))));
        return;
    }
    address_ = addresses_[nextAddress_++].toString();
    // A numeric address: libmosquitto's own lookup of it returns at once,
    // and its connect does not wait for the other side.
    libraryError_.clear();
    const int rc = mosquitto_connect_async(mosq_, address_.toUtf8().constData(), settings_.broker.port,
                                           settings_.keepAliveSeconds);
    // Set before rc is checked, so the socketFailed call just below is not ignored.
    socketLive_ = true;
    if (rc != MOSQ_ERR_SUCCESS) {
        socketFailed(failureText(rc));
        return;
    }
    watchSocket();
    // watchSocket may already have called socketFailed, which clears socketLive_; the time-out
    // then must not start.
    if (socketLive_)
        connectTimeout_.start(settings_.connectTimeout);
}

void MqttPublisher::socketFailed(const QString& why)
{
    // libmosquitto reports a loss through its callback and again through the
    // return value of the call that saw it: the first report counts.
    if (!started_ || !socketLive_)
        return;
    socketLive_ = false;
    connectTimeout_.stop();
    unwatchSocket();
    if (state_ == State::Connecting) {
        attemptErrors_ << (addresses_.size() > 1 ? address_ + QStringLiteral(": ") + why : why);
        // The next address once libmosquitto has returned from the call
        // that told of this one.
        QTimer::singleShot(0, this, [this, attempt = attempt_] {
            if (attempt == attempt_)
                connectNext();
        });
        return;
    }
    // Unconfirmed readings go back to the front of the queue, to be sent
    // again after the reconnect.
    std::vector<PendingMessage> back;
    for (auto& [mid, message] : inflight_)
        back.push_back(std::move(message));
    inflight_.clear();
    // Reached on a loss while Connected or Waiting. The readings go back ahead of the queue, the
    // same way stop() does it.
    noteDrops(queue_.requeueFront(std::move(back)));
    scheduleRetry(QStringLiteral("Lost the connection to %1 (%2)").arg(settings_.broker.toString(), why));
}

QString MqttPublisher::failureText(int rc)
{
    // A reason recorded by the TLS context is preferred, then libmosquitto's last error line, then
    // a fixed sentence.
    if (rc == MOSQ_ERR_TLS) {
        const QString certificate = tls_ ? tls_->takeFailure() : QString();
        if (!certificate.isEmpty())
            return QStringLiteral("TLS: %1").arg(certificate);
        if (!libraryError_.isEmpty())
            return QStringLiteral("TLS: %1").arg(libraryError_);
        return QStringLiteral("TLS handshake failed");
    }
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker did not answer the keep-alive ping within %1 s").arg(settings_.keepAliveSeconds);
    // During a TLS connect a lost connection is also checked for a reason recorded by the TLS
    // context.
    if (rc == MOSQ_ERR_CONN_LOST && state_ == State::Connecting && tls_) {
        const QString certificate = tls_->takeFailure();
        if (!certificate.isEmpty())
            return QStringLiteral("TLS: %1").arg(certificate);
    }
    return errorText(rc);
}

// Old notifiers are dropped first, since each connect brings a new socket. A socket of -1 counts
// as an immediate failure.
void MqttPublisher::watchSocket()
{
    unwatchSocket();
    const int fd = mosquitto_socket(mosq_);
    if (fd < 0) {
        socketFailed(QStringLiteral("the connection closed at once"));
        return;
    }
    readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &MqttPublisher::onReadable);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &MqttPublisher::onWritable);
    updateWriteInterest();
}

// release() gives up ownership before deleteLater, so the unique_ptr does not also delete the
// notifier.
void MqttPublisher::unwatchSocket()
{
    // A notifier may be the one whose signal is being served: it is switched
    // off now and deleted once control is back in the event loop.
    for (auto* n : {&readNotifier_, &writeNotifier_}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->disconnect(this);
            n->release()->deleteLater();
        }
    }
}

void MqttPublisher::updateWriteInterest()
{
    // The write notifier is enabled only while libmosquitto has bytes queued; otherwise it would
    // fire on every pass of the loop.
    if (writeNotifier_ && mosq_)
        writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttPublisher::onReadable()
{
    loopStep(mosquitto_loop_read);
}

void MqttPublisher::onWritable()
{
    loopStep(mosquitto_loop_write);
}

// Handles one packet per step (max_packets 1). After success the write interest is refreshed,
// since reading may have queued an answer.
void MqttPublisher::loopStep(int (*step)(mosquitto*, int))
{
    const int rc = step(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS) {
        socketFailed(failureText(rc));
        return;
    }
    updateWriteInterest();
}

void MqttPublisher::onTick()
{
    // Runs only while a socket is watched. Between attempts the client has no socket to ping.
    if (mosq_ && readNotifier_) {
        // Keep-alive pings, and the check that the broker answers them.
        const int rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS)
            socketFailed(failureText(rc));
        else
            updateWriteInterest();
    }
    // Collects every drop flagged since the last tick into at most one signal a second.
    if (dropsToReport_) {
        dropsToReport_ = false;
        emit readingsDropped(droppedCount());
    }
}

void MqttPublisher::onConnectCb(mosquitto*, void* self, int rc)
{
    static_cast<MqttPublisher*>(self)->connected(rc);
}

// A requested disconnect also arrives here, but stop() has already cleared socketLive_, so
// socketFailed ignores it.
void MqttPublisher::onDisconnectCb(mosquitto*, void* self, int rc)
{
    auto* publisher = static_cast<MqttPublisher*>(self);
    publisher->socketFailed(publisher->failureText(rc));
}

void MqttPublisher::onPublishCb(mosquitto*, void* self, int mid)
{
    static_cast<MqttPublisher*>(self)->confirmed(mid);
}

void MqttPublisher::connected(int rc)
{
    if (!started_)
        return;
    connectTimeout_.stop();
    // A non-zero rc is a CONNACK refusal, such as bad credentials. No further address is tried,
    // and the wait starts at once.
    if (rc != 0) {
        // The broker answered: its other addresses would say the same.
        socketLive_ = false;
        unwatchSocket();
        scheduleRetry(QStringLiteral("The broker at %1 refused the connection: %2")
                          .arg(settings_.broker.toString(), QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    // Only an accepted session resets the backoff to firstRetry.
    nextRetry_ = settings_.firstRetry;
    setState(State::Connected, QStringLiteral("Connected to %1.").arg(settings_.broker.toString()));
    // Everything retained is said again on every connect: the broker may
    // have lost it, and the Last Will may have replaced the host's state.
    publishNow(topics_.hostStatus(), hostStatusPayload(true, droppedCount()), true);
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        publishSensorHeader(sensors_[i], i);
    // The status and sensor headers go out ahead of the queued readings.
    pump();
}

// With the default 1 s and 30 s the waits run 1, 2, 4, 8, 16, 30, 30 s. Only a successful connect
// resets them.
void MqttPublisher::scheduleRetry(const QString& reason)
{
    unwatchSocket();
    const std::chrono::milliseconds wait = nextRetry_;
    nextRetry_ = std::min(nextRetry_ * 2, settings_.lastRetry);
    setState(State::Waiting, QStringLiteral("%1; retrying in %2.").arg(reason, seconds(wait)));
    retry_.start(wait);
}

// Retained status and metadata are published without a message id, so their PUBACKs find nothing
// here and only start pump.
void MqttPublisher::confirmed(int mid)
{
    const auto it = std::find_if(inflight_.begin(), inflight_.end(), [mid](const auto& m) { return m.first == mid; });
    if (it != inflight_.end())
        inflight_.erase(it);
    pump();
}

void MqttPublisher::pump()
{
    // With maxInflight 20 and 25 readings queued, 20 are handed over and 5 wait until
    // confirmations free room.
    while (state_ == State::Connected && !queue_.empty() && int(inflight_.size()) < settings_.maxInflight) {
        int mid = 0;
        const PendingMessage& next = queue_.front();
        // A reading leaves the queue only after libmosquitto has accepted it, so a failed publish
        // leaves it at the front.
        if (!publishNow(next.topic, next.payload, false, &mid))
            break;  // the socket's notifiers will tell what went wrong
        inflight_.emplace_back(mid, queue_.takeFront());
    }
    updateWriteInterest();
}

bool MqttPublisher::publishNow(const QByteArray& topic, const QByteArray& payload, bool retain, int* mid)
{
    if (!mosq_)
        return false;
    // Every message is QoS 1. libmosquitto writes the message id into mid when one is given.
    const int rc = mosquitto_publish(mosq_, mid, topic.constData(), int(payload.size()), payload.constData(), 1, retain);
    updateWriteInterest();
    return rc == MOSQ_ERR_SUCCESS;
}

// The retained metadata goes first, then the retained status.
void MqttPublisher::publishSensorHeader(const Sensor& sensor, std::size_t index)
{
    const SensorIdentity& id = sensor.identity;
    publishNow(topics_.sensorMeta(id.model, id.serial), metaPayload(id.model, id.serial, sensor.intervalSeconds), true);
    publishSensorStatus(sensor, index);
}

void MqttPublisher::publishSensorStatus(const Sensor& sensor, std::size_t index)
{
    const SensorIdentity& id = sensor.identity;
    // The status carries the number of readings dropped for this sensor's index.
    publishNow(topics_.sensorStatus(id.model, id.serial), sensorStatusPayload(sensor.state, queue_.droppedFor(index)),
               true);
}

void MqttPublisher::setState(State state, const QString& text)
{
    // An identical state and text is not emitted again, so repeated connect texts do not flood
    // listeners.
    if (state == state_ && text == stateText_)
        return;
    state_ = state;
    stateText_ = text;
    emit stateChanged(state, text);
}

void MqttPublisher::noteDrops(std::size_t count)
{
    if (count > 0)
        dropsToReport_ = true;
}

// A linear search over at most maxSensors entries, matched on the truncated model and serial.
// Beyond the limit no index is given.
std::optional<std::size_t> MqttPublisher::sensorIndex(const SensorIdentity& identity, bool add)
{
    // What a sensor says about itself is bounded before it is kept, and
    // compared as it is kept: an overlong serial is still one sensor.
    const QByteArray model = identity.model.left(kMaxSegment), serial = identity.serial.left(kMaxSegment);
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        if (sensors_[i].identity.model == model && sensors_[i].identity.serial == serial)
            return i;
    if (!add || sensors_.size() >= settings_.maxSensors)
        return std::nullopt;
    Sensor s;
    s.identity.port = identity.port.left(1024);
    s.identity.model = model;
    s.identity.serial = serial;
    sensors_.push_back(std::move(s));
    return sensors_.size() - 1;
}

void MqttPublisher::sensorIdentified(const SensorIdentity& sensor, int intervalSeconds)
{
    const auto index = sensorIndex(sensor, true);
    if (!index)
        return;
    Sensor& s = sensors_[*index];
    // The port and the interval are refreshed on each identification. When not connected, the
    // header waits for connected() to publish it.
    s.identity.port = sensor.port.left(1024);
    s.intervalSeconds = intervalSeconds;
    s.state = SensorState::Online;
    if (state_ == State::Connected)
        publishSensorHeader(s, *index);
}

void MqttPublisher::sensorReading(const SensorIdentity& sensor, const Reading& reading, const QDateTime& arrivedUtc)
{
    const auto index = sensorIndex(sensor, true);
    // Readings of sensors beyond maxSensors are counted apart from the queue's drops, and
    // droppedCount adds both.
    if (!index) {
        ++droppedUnknown_;
        dropsToReport_ = true;
        return;
    }
    Sensor& s = sensors_[*index];
    DataFields fields;
    fields.arrivedUtc = arrivedUtc.isValid() ? arrivedUtc : QDateTime::currentDateTimeUtc();
    // seq counts per sensor from 1, so the first reading carries 1 and a resent reading keeps its
    // number.
    fields.seq = ++s.seq;
    fields.model = s.identity.model;
    fields.serial = s.identity.serial;
    fields.reading = reading;
    // The topic and payload are built now, so the queued message no longer depends on the sensor's
    // later state.
    noteDrops(queue_.push({*index, topics_.sensorData(s.identity.model, s.identity.serial), dataPayload(fields)}));
    pump();
}

void MqttPublisher::sensorStateChanged(const SensorIdentity& sensor, SensorState state)
{
    const auto index = sensorIndex(sensor, true);
    if (!index)
        return;
    Sensor& s = sensors_[*index];
    // An unchanged state publishes nothing.
    if (s.state == state)
        return;
    s.state = state;
    if (state_ == State::Connected)
        publishSensorStatus(s, *index);
}

}  // namespace kel::publish
