/*
 * Implements the bounded first-in-first-out queue. push appends at the back and requeueFront puts
 * unconfirmed messages back ahead of the rest. Both then call trim, which drops from the front
 * until the size is within the limit. trim counts each drop both in a total and under the dropped
 * message's sensor index.
 */
#include "publish/PendingQueue.h"

#include <algorithm>

namespace kel::publish {

// A limit of 0 is raised to 1.
PendingQueue::PendingQueue(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

std::size_t PendingQueue::push(PendingMessage message)
{
    items_.push_back(std::move(message));
    return trim();
}

std::size_t PendingQueue::requeueFront(std::vector<PendingMessage> messages)
{
    // Pushing in reverse keeps the given order at the front. For example, requeueing [a,b] before
    // [c] gives [a,b,c].
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        items_.push_front(std::move(*it));
    return trim();
}

// The queue must not be empty.
PendingMessage PendingQueue::takeFront()
{
    PendingMessage m = std::move(items_.front());
    items_.pop_front();
    return m;
}

quint64 PendingQueue::droppedFor(std::size_t sensor) const
{
    return sensor < droppedPerSensor_.size() ? droppedPerSensor_[sensor] : 0;
}

std::size_t PendingQueue::trim()
{
    std::size_t n = 0;
    while (items_.size() > limit_) {
        const std::size_t sensor = items_.front().sensor;
        if (sensor >= droppedPerSensor_.size())
            droppedPerSensor_.resize(sensor + 1, 0);
        ++droppedPerSensor_[sensor];
        ++dropped_;
        items_.pop_front();
        ++n;
    }
    return n;
}

}  // namespace kel::publish
