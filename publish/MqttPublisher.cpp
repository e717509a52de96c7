#include "publish/MqttPublisher.h"

#include "publish/Payloads.h"
#include "publish/TlsContext.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSysInfo>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kel::publish {

namespace {

// libmosquitto's global set-up, once per process whichever thread comes first.
void initLibrary()
{
    static const int once = [] {
        mosquitto_lib_init();
        return 0;
    }();
    (void)once;
}

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

QByteArray machineName()
{
    QByteArray name = QSysInfo::machineHostName().toUtf8();
    return name.isEmpty() ? QByteArray("localhost") : name;
}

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

QString seconds(std::chrono::milliseconds ms)
{
    if (ms.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms.count() / 1000);
    return QStringLiteral("%1 s").arg(double(ms.count()) / 1000.0, 0, 'f', 1);
}

}  // namespace

MqttPublisher::MqttPublisher(PublisherSettings settings, QObject* parent)
    : QObject(parent), settings_(withDefaults(std::move(settings))),
      topics_(settings_.broker.root, settings_.site, settings_.host),
      run_(QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')),
      nextRetry_(settings_.firstRetry),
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
    if (settings_.broker.tls && !tls_) {
        // libmosquitto is handed addresses, so the certificate is checked
        // by a context of ours against the name from the URL.
        QString why;
        tls_ = TlsContext::make(settings_.caFile, settings_.broker.host, &why);
        if (!tls_)
            return fail(why);
    }
    if (!mosq_ || usedClient_) {
        QString why;
        if (!makeClient(&why))
            return fail(why);
    }
    started_ = true;
    nextRetry_ = settings_.firstRetry;
    tick_.start();
    connectNow();
    return true;
}

bool MqttPublisher::makeClient(QString* error)
{
    unwatchSocket();
    if (mosq_)
        mosquitto_destroy(mosq_);
    usedClient_ = false;
    initLibrary();
    mosq_ = mosquitto_new(settings_.clientId.constData(), /*clean_session=*/false, this);
    if (!mosq_) {
        *error = QStringLiteral("Cannot make an MQTT client: %1").arg(errorText(MOSQ_ERR_ERRNO));
        return false;
    }
    // MQTT 5, so that a reading the broker refuses is told (3.1.1 has no
    // word for it).
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, protocol_);
    // Readings are small and few: each goes out at once instead of
    // waiting for the acknowledgement of the one before.
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_max_inflight_messages_set(mosq_, unsigned(settings_.maxInflight));
    const QByteArray will = hostStatusPayload(false);
    const QByteArray willTopic = topics_.hostStatus();
    int rc = mosquitto_will_set(mosq_, willTopic.constData(), int(will.size()), will.constData(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS && settings_.credentials)
        rc = mosquitto_username_pw_set(mosq_, settings_.credentials->username.constData(),
                                       settings_.credentials->password.constData());
    if (rc == MOSQ_ERR_SUCCESS && tls_) {
        rc = mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_->context());
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("Cannot set up the MQTT client: %1").arg(errorText(rc));
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return false;
    }
    mosquitto_log_callback_set(mosq_, [](mosquitto*, void* self, int level, const char* text) {
        if (level == MOSQ_LOG_ERR && text)
            static_cast<MqttPublisher*>(self)->libraryError_ = QString::fromUtf8(text);
    });
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnectCb);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnectCb);
    mosquitto_publish_v5_callback_set(mosq_, &MqttPublisher::onPublishCb);
    return true;
}

void MqttPublisher::stop()
{
    if (!started_)
        return;
    started_ = false;
    ++attempt_;  // an answer still to come is for nobody
    socketLive_ = false;
    retry_.stop();
    connectTimeout_.stop();
    tick_.stop();
    if (state_ == State::Connected)
        farewell();
    unwatchSocket();
    std::vector<PendingMessage> back;
    for (auto& [mid, message] : inflight_)
        back.push_back(std::move(message));
    inflight_.clear();
    noteDrops(queue_.requeueFront(std::move(back)));
    setState(State::Stopped, QStringLiteral("Publishing stopped."));
}

void MqttPublisher::farewell()
{
    // A clean goodbye: the broker does not send the Last Will for it, so the
    // offline state is published here. The readings still on their way (and
    // the queue behind them) are given farewellWait to be confirmed, then
    // the DISCONNECT goes out: nothing counted as sent is left unconfirmed.
    publishNow(topics_.hostStatus(), hostStatusPayload(false, droppedCount()), true, &farewellMid_);
    pump();
    QElapsedTimer clock;
    clock.start();
    while ((farewellMid_ != 0 || !inflight_.empty()) && clock.elapsed() < settings_.farewellWait.count()) {
        const int fd = mosquitto_socket(mosq_);
        if (fd < 0)
            break;
        pollfd p{fd, short(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 50) < 0 && errno != EINTR)
            break;
        if ((p.revents & POLLOUT) && mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS)
            break;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && mosquitto_loop_read(mosq_, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
    farewellMid_ = 0;
    mosquitto_disconnect(mosq_);
    for (int i = 0; i < 100 && mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_); ++i) {
        pollfd p{mosquitto_socket(mosq_), POLLOUT, 0};
        if (::poll(&p, 1, 10) > 0 && mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS)
            break;
    }
}

void MqttPublisher::connectNow()
{
    if (!started_ || !mosq_)
        return;
    // A client of its own for every attempt after a connection: libmosquitto
    // would otherwise send its own copies of the readings that were in
    // flight when the connection broke, besides the ones put back in the
    // queue here -- out of order, and after they were counted dropped.
    if (usedClient_) {
        QString why;
        if (!makeClient(&why)) {
            scheduleRetry(why);
            return;
        }
    }
    ++attempt_;
    addresses_.clear();
    nextAddress_ = 0;
    attemptErrors_.clear();
    setState(State::Connecting, QStringLiteral("Connecting to %1...").arg(settings_.broker.toString()));
    const QString host = QString::fromUtf8(settings_.broker.host);
    QHostAddress literal;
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
    socketLive_ = true;
    usedClient_ = true;
    if (rc != MOSQ_ERR_SUCCESS) {
        socketFailed(failureText(rc));
        return;
    }
    watchSocket();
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
    noteDrops(queue_.requeueFront(std::move(back)));
    scheduleRetry(QStringLiteral("Lost the connection to %1 (%2)").arg(settings_.broker.toString(), why));
}

QString MqttPublisher::failureText(int rc)
{
    if (rc == MOSQ_ERR_TLS) {
        const QString certificate = tls_ ? tls_->takeFailure() : QString();
        if (!certificate.isEmpty())
            return QStringLiteral("TLS: %1").arg(certificate);
        if (!libraryError_.isEmpty())
            return QStringLiteral("TLS: %1").arg(libraryError_);
        return QStringLiteral("TLS handshake failed");
    }
    if (rc >= 0x80)  // MQTT 5: the broker's reason for closing the connection
        return QStringLiteral("the broker closed the connection: %1").arg(QString::fromUtf8(mosquitto_reason_string(rc)));
    if (rc == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("the broker did not answer the keep-alive ping within %1 s").arg(settings_.keepAliveSeconds);
    if (rc == MOSQ_ERR_CONN_LOST && state_ == State::Connecting && tls_) {
        const QString certificate = tls_->takeFailure();
        if (!certificate.isEmpty())
            return QStringLiteral("TLS: %1").arg(certificate);
    }
    return errorText(rc);
}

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
    if (mosq_ && readNotifier_) {
        // Keep-alive pings, and the check that the broker answers them.
        const int rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS)
            socketFailed(failureText(rc));
        else
            updateWriteInterest();
    }
    // Losses are told at most once per noticeEvery, each time with the
    // total so far.
    if ((dropsToReport_ || refusalsToReport_)
        && (!lastNotice_.isValid() || lastNotice_.elapsed() >= settings_.noticeEvery.count())) {
        lastNotice_.start();
        if (std::exchange(dropsToReport_, false))
            emit readingsDropped(droppedCount());
        if (std::exchange(refusalsToReport_, false)) {
            emit readingsRefused(refused_, refusalReason_);
            if (state_ == State::Connected)
                setState(State::Connected, QStringLiteral("Connected to %1, but the broker refused %2 reading(s): %3.")
                                               .arg(settings_.broker.toString())
                                               .arg(refused_)
                                               .arg(refusalReason_));
        }
    }
}

void MqttPublisher::onConnectCb(mosquitto*, void* self, int rc)
{
    static_cast<MqttPublisher*>(self)->connected(rc);
}

void MqttPublisher::onDisconnectCb(mosquitto*, void* self, int rc)
{
    auto* publisher = static_cast<MqttPublisher*>(self);
    publisher->socketFailed(publisher->failureText(rc));
}

void MqttPublisher::onPublishCb(mosquitto*, void* self, int mid, int reason, const mosquitto_property*)
{
    static_cast<MqttPublisher*>(self)->confirmed(mid, reason);
}

void MqttPublisher::connected(int rc)
{
    if (!started_)
        return;
    connectTimeout_.stop();
    if (rc != 0) {
        // The broker answered: its other addresses would say the same.
        socketLive_ = false;
        unwatchSocket();
        // A broker of MQTT 3.1.1 only: the next attempt speaks it.
        const bool olderBroker = protocol_ == MQTT_PROTOCOL_V5 && (rc == 1 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION);
        const QString why = protocol_ == MQTT_PROTOCOL_V5 ? QString::fromUtf8(mosquitto_reason_string(rc))
                                                          : QString::fromUtf8(mosquitto_connack_string(rc));
        if (olderBroker) {
            protocol_ = MQTT_PROTOCOL_V311;
            nextRetry_ = settings_.firstRetry;
        }
        scheduleRetry(QStringLiteral("The broker at %1 refused the connection: %2").arg(settings_.broker.toString(), why));
        return;
    }
    nextRetry_ = settings_.firstRetry;
    setState(State::Connected, QStringLiteral("Connected to %1.").arg(settings_.broker.toString()));
    // Everything retained is said again on every connect: the broker may
    // have lost it, and the Last Will may have replaced the host's state.
    publishNow(topics_.hostStatus(), hostStatusPayload(true, droppedCount()), true);
    for (std::size_t i = 0; i < sensors_.size(); ++i)
        publishSensorHeader(sensors_[i], i);
    pump();
}

void MqttPublisher::scheduleRetry(const QString& reason)
{
    unwatchSocket();
    const std::chrono::milliseconds wait = nextRetry_;
    nextRetry_ = std::min(nextRetry_ * 2, settings_.lastRetry);
    setState(State::Waiting, QStringLiteral("%1; retrying in %2.").arg(reason, seconds(wait)));
    retry_.start(wait);
}

void MqttPublisher::confirmed(int mid, int reason)
{
    const auto it = std::find_if(inflight_.begin(), inflight_.end(), [mid](const auto& m) { return m.first == mid; });
    if (it != inflight_.end()) {
        // MQTT 5: the broker took the reading but would not pass it on (an
        // ACL, a quota). Sending it again would be refused again.
        if (reason >= 0x80) {
            ++refused_;
            refusalReason_ = QString::fromUtf8(mosquitto_reason_string(reason));
            refusalsToReport_ = true;
        }
        inflight_.erase(it);
    }
    if (mid == farewellMid_)
        farewellMid_ = 0;
    pump();
}

void MqttPublisher::pump()
{
    while (state_ == State::Connected && !queue_.empty() && int(inflight_.size()) < settings_.maxInflight) {
        int mid = 0;
        const PendingMessage& next = queue_.front();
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
    const int rc = mosquitto_publish_v5(mosq_, mid, topic.constData(), int(payload.size()), payload.constData(), 1,
                                        retain, nullptr);
    updateWriteInterest();
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttPublisher::setState(State state, const QString& text)
{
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

}  // namespace kel::publish
