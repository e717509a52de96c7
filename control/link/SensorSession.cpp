// The control's handling of a caught line. The trigger index alone says what a
// line is; the order of what happens for a measurement line is fixed
// (newMeasAvailable, stringReceived, then the log record) because hosts read
// the reading in the first event and the received text in the second.
#include "control/link/SensorSession.h"

#include "control/calibration/CommandLines.h"
#include "control/link/CApax.h"
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"

#include <QFile>
#include <QThread>

namespace {
constexpr char kAcknowledged[] = "Command acknowledged !";
}

SensorSession::SensorSession(QObject* parent)
    : QObject(parent)
{
    connect(&link_, &CSensorLink::packetReceived, this, &SensorSession::onPacket);
    connect(&link_, &CSensorLink::stringSent, this, &SensorSession::stringSent);
    connect(&link_.apax(), &CApax::lineOverlong, this, [this] {
        emit lineTooLong(QStringLiteral("A line from the sensor was longer than %1 bytes; only its last "
                                        "%1 bytes were kept (%2 line(s) and %3 byte(s) lost so far)")
                             .arg(kel::LineFramer::kMaxPending)
                             .arg(link_.apax().overlongLines())
                             .arg(link_.apax().droppedBytes()));
    });
}

SensorSession::~SensorSession() = default;

void SensorSession::onPacket(int index, const QByteArray& text)
{
    emit lineArrived(index, text);
    handleLine(index, text);
}

void SensorSession::handleLine(int index, const QByteArray& text)
{
    link_.setLastReceived(kel::displayForm(text));

    switch (index) {
    case kel::kMeasurementTrigger:
        // A failed parse fires nothing and logs nothing; the values found
        // before the missing keyword stay in the reading.
        if (!kel::parseMeasurement(text, reading_))
            return;
        emit newMeasAvailable();
        emit stringReceived();
        if (loggingOn_) {
            const MeasurementLog::Result r = log_.appendNative(logPath_, text);
            if (!r.written && r.streakStarted)
                emit logWriteFailed(r.error);
            else if (r.recovered)
                emit logWriteRecovered();
        }
        return;
    case kel::kPromptTrigger:
        link_.setLastReceived(kAcknowledged);
        emit stringReceived();
        return;
    case kel::kIntervalTrigger: {
        emit stringReceived();
        link_.signalContact();
        if (const std::optional<int> interval = kel::intervalInReply(text)) {
            // Cut to the 16 bits the interval has.
            interval_ = static_cast<qint16>(*interval);
            intervalSeen_ = true;
        }
        return;
    }
    default:
        emit stringReceived();
        return;
    }
}

void SensorSession::setInterval(qint16 n)
{
    interval_ = n;
    link_.send(kel::lines::setInterval(n));
    QThread::msleep(10);
    link_.send(kel::lines::kSave);
}

bool SensorSession::initSensor(IContactProgress& progress)
{
    intervalSeen_ = false;
    link_.runContact(progress);
    return intervalSeen_;
}

QString SensorSession::logPath() const
{
    return QFile::decodeName(logPath_);
}

void SensorSession::applyLogSettings(bool enable, const QString& path)
{
    applyLogSettingsNative(enable, QFile::encodeName(path));
}

void SensorSession::applyLogSettingsNative(bool enable, const QByteArray& path)
{
    if (enable && !loggingOn_) {
        logPath_ = path;
        loggingOn_ = true;
        emit loggingChanged(true, logPath());
    } else if (!enable && loggingOn_) {
        loggingOn_ = false;
        emit loggingChanged(false, logPath());
    }
}
