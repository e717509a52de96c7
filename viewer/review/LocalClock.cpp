#include "viewer/review/LocalClock.h"

#include <QDateTime>

#include <iterator>
#include <mutex>

namespace kel::review {
namespace {

constexpr qint64 kQuarter = 900;
// The index reads a long stride on two threads, each with a clock of its own;
// they meet only in the system's local-time conversion, whose time zone state
// (tzset) is shared by the process. One conversion at a time; it runs once per
// quarter hour read, not per record.
std::mutex zoneMutex;
// How far a record may go back before the later of two instants is taken:
// an hour repeated is always taken for the later one, a clock nudged back a
// few seconds by time synchronisation never is.
constexpr qint64 kBackwardsMs = 10 * 60 * 1000;

QDate dateOf(qint64 naiveSeconds)
{
    return QDate::fromJulianDay(naiveSeconds >= 0 ? naiveSeconds / 86400 : (naiveSeconds - 86399) / 86400);
}

QTime timeOf(qint64 naiveSeconds)
{
    return QTime(0, 0).addSecs(int(naiveSeconds - dateOf(naiveSeconds).toJulianDay() * 86400));
}

QDateTime localAt(qint64 naiveSeconds)
{
    return QDateTime(dateOf(naiveSeconds), timeOf(naiveSeconds), Qt::LocalTime);
}

}  // namespace

const LocalClock::Quarter& LocalClock::lookUp(qint64 key)
{
    Quarter& q = quarters_[size_t(key) % std::size(quarters_)];
    if (q.key == key)
        return q;
    q.key = key;
    const std::lock_guard lock(zoneMutex);
    const qint64 start = key * kQuarter;
    const QDate date = dateOf(start);
    const QTime time = timeOf(start);
    const QDateTime local(date, time, Qt::LocalTime);
    // Read back, since some Qt versions move a skipped time on instead of refusing it.
    const QDateTime back = local.isValid() ? QDateTime::fromMSecsSinceEpoch(local.toMSecsSinceEpoch()) : QDateTime();
    if (back.isValid() && back.date() == date && back.time() == time) {
        q.earlierMs = back.toMSecsSinceEpoch();
    } else {
        // A time the clock skipped: read with the offset of the quarter before.
        const QDateTime before = localAt(start - kQuarter);
        const qint64 offset = before.isValid() ? before.offsetFromUtc() : 0;
        q.earlierMs = (start - qint64(2440588) * 86400 - offset) * 1000;  // 2440588: the epoch's Julian day
    }
    q.laterMs = q.earlierMs;
    // Repeated when the same clock time comes round again half an hour or an
    // hour later; or came round before, when the system gave the later of
    // the two (as it does for the very first second of the repeated hour).
    for (const qint64 shift : {3600000, 1800000}) {
        const QDateTime again = QDateTime::fromMSecsSinceEpoch(q.earlierMs + shift);
        if (again.date() == date && again.time() == time) {
            q.laterMs = q.earlierMs + shift;
            break;
        }
        const QDateTime before = QDateTime::fromMSecsSinceEpoch(q.earlierMs - shift);
        if (before.date() == date && before.time() == time) {
            q.earlierMs -= shift;
            break;
        }
    }
    return q;
}

qint64 LocalClock::toMs(qint64 naiveSeconds, qint64 previousMs)
{
    const qint64 key = naiveSeconds >= 0 ? naiveSeconds / kQuarter : (naiveSeconds - kQuarter + 1) / kQuarter;
    const Quarter& q = lookUp(key);
    const qint64 within = (naiveSeconds - key * kQuarter) * 1000;
    const qint64 earlier = q.earlierMs + within;
    if (q.laterMs != q.earlierMs && previousMs != kNone && earlier < previousMs - kBackwardsMs)
        return q.laterMs + within;
    return earlier;
}

}  // namespace kel::review
