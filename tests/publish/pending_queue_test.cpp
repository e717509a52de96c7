// The queue of readings waiting for the broker: bounded, oldest dropped and
// counted per sensor, unconfirmed readings back at the front in order.

#include "publish/PendingQueue.h"

#include <QList>

#include <gtest/gtest.h>

using namespace kel::publish;

namespace {

PendingMessage msg(std::size_t sensor, int n)
{
    return {sensor, "t", QByteArray::number(n)};
}

QList<QByteArray> drain(PendingQueue& q)
{
    QList<QByteArray> out;
    while (!q.empty())
        out << q.takeFront().payload;
    return out;
}

}  // namespace

TEST(PendingQueue, DropsTheOldestPastItsLimitAndCountsThemPerSensor)
{
    PendingQueue q(3);
    EXPECT_EQ(q.push(msg(0, 1)), 0u);
    q.push(msg(1, 2));
    q.push(msg(0, 3));
    EXPECT_EQ(q.push(msg(1, 4)), 1u);
    EXPECT_EQ(q.push(msg(1, 5)), 1u);
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(q.droppedFor(0), 1u);
    EXPECT_EQ(q.droppedFor(1), 1u);
    EXPECT_EQ(q.droppedFor(7), 0u);
    EXPECT_EQ(drain(q), (QList<QByteArray>{"3", "4", "5"}));
}

TEST(PendingQueue, UnconfirmedGoBackInFrontInTheirOrder)
{
    PendingQueue q(4);
    q.push(msg(0, 3));
    q.push(msg(0, 4));
    q.push(msg(0, 5));
    EXPECT_EQ(q.requeueFront({msg(0, 1), msg(0, 2)}), 1u);  // five for four places: the oldest goes
    EXPECT_EQ(drain(q), (QList<QByteArray>{"2", "3", "4", "5"}));
}
