/*
 * Turns a host's events about one port into calls on every feed in the host's list. identify
 * settles who the sensor is and resets what the feeds were told. tell sends sensorIdentified and
 * sets told_. setState passes a state on only after the feeds were told, and only when the state
 * changes. reading calls tell first when needed, so a feed hears sensorIdentified before any
 * reading or state of that sensor.
 */
#include "publish/SensorBridge.h"

#include "control/link/MeasurementIdentity.h"
#include "publish/SensorName.h"

#include <utility>

namespace kel::publish {

SensorBridge::SensorBridge(const std::vector<SensorFeed*>& feeds, QByteArray port)
    : feeds_(feeds)
{
    identity_.port = std::move(port);
}

void SensorBridge::feedsChanged()
{
    // The feed list was replaced, so every feed is told afresh. state_ is cleared before the last
    // state is resent, so setState does not drop it as unchanged.
    told_ = false;
    if (known())
        tell();
    if (known() && state_) {
        const SensorState state = *state_;
        state_.reset();
        setState(state);
    }
}

bool SensorBridge::measurementLine(QByteArrayView line)
{
    const auto id = measurementIdentity(line);
    return id && identify(id->model, id->serial);
}

bool SensorBridge::identify(QByteArrayView model, QByteArrayView serial)
{
    // A word refused by identityWord leaves the current sensor as it was.
    if (!identityWord(model) || !identityWord(serial))
        return false;
    // The same sensor again changes nothing and returns false.
    if (model == identity_.model && serial == identity_.serial)
        return false;
    if (known() && told_) {
        // Another sensor on this port: the one before is no longer watched.
        for (SensorFeed* feed : feeds_)
            feed->sensorStateChanged(identity_, SensorState::Stopped);
    }
    identity_.model = model.toByteArray();
    identity_.serial = serial.toByteArray();
    name_ = sensorName(model, serial);
    // The new sensor is unknown to the feeds until the next tell, and it starts with no state.
    told_ = tellAgain_ = false;
    state_.reset();
    renaming_.clear();
    // Set only when sensorName had to alter the model or serial. The host takes this text once
    // through takeRenaming.
    if (!sensorNameIsPlain(model, serial))
        renaming_ = QStringLiteral("the sensor%1 says model \"%2\" and serial \"%3\", which cannot name files "
                                   "and topics as they stand: it goes by %4 in both")
                        .arg(identity_.port.isEmpty() ? QString() : QStringLiteral(" on ") + QString::fromLocal8Bit(identity_.port),
                             QString::fromUtf8(identity_.model),
                             QString::fromUtf8(identity_.serial), QString::fromLatin1(name_));
    return true;
}

void SensorBridge::intervalKnown(int seconds)
{
    // An unchanged interval is sent again only if the feeds have not been told yet.
    if (seconds == interval_ && told_)
        return;
    interval_ = seconds;
    if (known())
        tell();
}

void SensorBridge::reading(const Reading& reading, const QDateTime& arrivedUtc)
{
    // Readings that arrive before the sensor has named itself are dropped.
    if (!known())
        return;
    if (!told_ || tellAgain_)
        tell();
    setState(SensorState::Online);
    for (SensorFeed* feed : feeds_)
        feed->sensorReading(identity_, reading, arrivedUtc);
}

void SensorBridge::noData()
{
    setState(SensorState::NoData);
}

void SensorBridge::portLost()
{
    setState(SensorState::PortLost);
}

void SensorBridge::portBack()
{
    // This only marks the sensor; the next reading calls tell.
    tellAgain_ = true;
}

void SensorBridge::stop()
{
    setState(SensorState::Stopped);
}

void SensorBridge::tell()
{
    told_ = true;
    tellAgain_ = false;
    for (SensorFeed* feed : feeds_)
        feed->sensorIdentified(identity_, interval_);
}

void SensorBridge::setState(SensorState state)
{
    // Feeds only hear of a sensor they know.
    if (!known() || !told_ || state_ == state)
        return;
    state_ = state;
    for (SensorFeed* feed : feeds_)
        feed->sensorStateChanged(identity_, state);
}

}  // namespace kel::publish
