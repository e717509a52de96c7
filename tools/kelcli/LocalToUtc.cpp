/*
 * Converts log clock seconds (Julian day * 86400 + time of day) into seconds since the epoch,
 * caching the zone offset of the last minute seen and asking QDateTime again only when the minute
 * changes.
 */
#include "tools/kelcli/LocalToUtc.h"

#include <QDateTime>

namespace kelcli {
namespace {

constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01
constexpr qint64 kDay = 86400;

// Rounds toward negative infinity, unlike '/': floorDiv(-1, 60) is -1 where -1 / 60 is 0.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<qint64> LocalToUtc::utcSeconds(qint64 localSeconds)
{
    const qint64 minute = floorDiv(localSeconds, 60);
    // minute_ starts at the lowest qint64, so the first call always computes an offset; a skipped
    // minute caches nullopt too.
    if (minute != minute_) {
        minute_ = minute;
        const qint64 day = floorDiv(minute, 1440);
        const int minuteOfDay = int(minute - day * 1440);
        const QDateTime local(QDate::fromJulianDay(day), QTime(minuteOfDay / 60, minuteOfDay % 60), Qt::LocalTime);
        // Invalid: a clock time the zone skipped that night.
        offset_ = local.isValid() ? std::optional<qint64>((day - kJulianDayOfEpoch) * kDay + minuteOfDay * 60
                                                          - local.toSecsSinceEpoch())
                                  : std::nullopt;
    }
    if (!offset_)
        return std::nullopt;
    // With the zone at UTC+1, 01:00 local on Julian day 2440589 gives offset 86400+3600-86400 =
    // 3600 and a result of 86400+3600-3600 = 86400.
    return localSeconds - kJulianDayOfEpoch * kDay - *offset_;
}

}  // namespace kelcli
