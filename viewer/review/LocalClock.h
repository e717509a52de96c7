#pragma once
// The instants of a measurement log's stamps. A .kel record is stamped with
// the machine's local clock time and no zone, so the same stamp can name two
// instants (the hour the clock is set back in autumn) or none (the hour it
// skips in spring). A log is written in time order, so the record before
// decides: of two instants the later one is taken when the earlier would lie
// well before that record; a skipped time keeps the offset in force before
// the skip.

#include <QtGlobal>

#include <limits>

namespace kel::review {

class LocalClock {
public:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();

    // Milliseconds since the epoch of the local time `naiveSeconds` (Julian
    // day * 86400 + second of the day), read after a record at `previousMs`
    // (kNone for the first record).
    qint64 toMs(qint64 naiveSeconds, qint64 previousMs);

private:
    // Clocks change on a quarter of an hour (Chatham at 2:45): one quarter
    // is looked up at a time, a log holds 900 records of each at one a second.
    struct Quarter {
        qint64 key = std::numeric_limits<qint64>::min();
        qint64 earlierMs = 0;  // of the quarter's first second
        qint64 laterMs = 0;    // the same when the quarter is not repeated
    };
    const Quarter& lookUp(qint64 key);

    // The quarters looked up last, by key: a reader that jumps between parts
    // of a log finds them again without asking the system.
    Quarter quarters_[64];
};

}  // namespace kel::review
