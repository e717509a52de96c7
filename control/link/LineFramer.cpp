/*
 * feed() finds the line ends and passes the bytes between them to append(), which keeps the
 * pending line within its bound; endLine() then hands the line out with CR LF and resets the
 * truncation state.
 */
#include "control/link/LineFramer.h"

#include <algorithm>

namespace kel {

QList<QByteArray> LineFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        // An LF at the start of this read still belongs to a CR that ended the previous read.
        if (afterCr_) {
            afterCr_ = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char* e = p;
        while (e < end && *e != '\r' && *e != '\n')
            ++e;
        append(p, e - p);
        if (e == end)
            break;
        afterCr_ = *e == '\r';
        endLine(lines);
        p = e + 1;
    }
    return lines;
}

void LineFramer::clear()
{
    pending_.clear();
    afterCr_ = false;
    truncating_ = false;
    inStreak_ = false;
}

void LineFramer::append(const char* data, qsizetype size)
{
    if (size == 0)
        return;
    // Example: 4000 pending and 200 new bytes give excess 104, all cut from pending_; 10 pending
    // and 5000 new give excess 914, of which 10 come from pending_ and 904 from data.
    const qsizetype excess = pending_.size() + size - kMaxPending;
    if (excess > 0) {
        // Only the newest kMaxPending bytes of the line survive.
        const qsizetype fromPending = std::min(excess, pending_.size());
        pending_.remove(0, fromPending);
        const qsizetype fromData = excess - fromPending;
        data += fromData;
        size -= fromData;
        dropped_ += quint64(excess);
        if (!truncating_) {
            truncating_ = true;
            ++overlongLines_;
            if (!inStreak_) {
                inStreak_ = true;
                ++streaks_;
            }
        }
    }
    pending_.append(data, size);
}

void LineFramer::endLine(QList<QByteArray>& lines)
{
    if (pending_.isEmpty())
        return;
    // Only a line that fitted ends the streak.
    if (!truncating_)
        inStreak_ = false;
    truncating_ = false;
    pending_.append("\r\n", 2);
    lines.append(pending_);
    pending_.resize(0);
}

}  // namespace kel
