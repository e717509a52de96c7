/*
 * Paces the contact procedure with two single-shot timers: next_ spaces the "Get_Interval"
 * resends, and giveUp_ bounds the whole run. Both end in tellTimeUp, and told_ keeps it to one
 * report per start() even when both fire.
 */
#include "control/link/ContactAttempts.h"

#include "control/calibration/CommandLines.h"
#include "control/link/CSensorLink.h"

#include <utility>

ContactAttempts::ContactAttempts(CSensorLink& link, QObject* parent)
    : QObject(parent)
    , link_(link)
{
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &ContactAttempts::onWaitOver);
    giveUp_.setSingleShot(true);
    connect(&giveUp_, &QTimer::timeout, this, &ContactAttempts::tellTimeUp);
}

void ContactAttempts::start()
{
    retries_ = 0;
    told_ = false;
    link_.send(kel::lines::kGetInterval);
    next_.start(timing_.waitAfter(0));
    giveUp_.start(timing_.dialogSeconds * 1000);
}

void ContactAttempts::stop()
{
    next_.stop();
    giveUp_.stop();
}

void ContactAttempts::onWaitOver()
{
    if (timing_.mayRetry(retries_)) {
        ++retries_;
        link_.send(kel::lines::kGetInterval);
        next_.start(timing_.waitAfter(retries_));
        return;
    }
    giveUp_.stop();
    tellTimeUp();
}

void ContactAttempts::tellTimeUp()
{
    // retries_ counts the resends after the first, so retries_ + 1 is the number of sends so far;
    // once the default eight retries have run out, that is 9.
    if (!std::exchange(told_, true))
        emit timeUp(retries_ + 1);
}
