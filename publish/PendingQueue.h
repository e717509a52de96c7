#pragma once
// Readings waiting for the broker, oldest first, never more than a set
// number: when full, the oldest is dropped to make room and counted for its
// sensor, so a long outage costs the oldest readings (the host's local log
// still has them) and never the machine's memory.

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <vector>

namespace kel::publish {

struct PendingMessage {
    std::size_t sensor = 0;  // the publisher's index of the sensor
    QByteArray topic;
    QByteArray payload;
};

class PendingQueue {
public:
    explicit PendingQueue(std::size_t limit);

    // Appends at the back; returns how many were dropped from the front.
    std::size_t push(PendingMessage message);
    // Puts messages that were sent but not confirmed back at the front, in
    // their order, then drops from the front past the limit.
    std::size_t requeueFront(std::vector<PendingMessage> messages);

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    std::size_t limit() const { return limit_; }
    const PendingMessage& front() const { return items_.front(); }
    PendingMessage takeFront();

    // Total dropped, and per sensor index.
    quint64 dropped() const { return dropped_; }
    quint64 droppedFor(std::size_t sensor) const;

private:
    std::size_t trim();

    std::size_t limit_;
    std::deque<PendingMessage> items_;
    quint64 dropped_ = 0;
    std::vector<quint64> droppedPerSensor_;
};

}  // namespace kel::publish
