#include "control/link/LineFramer.h"

namespace kel {

QList<QByteArray> LineFramer::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    pending_.append(bytes);
    qsizetype start = 0;
    for (qsizetype lf = pending_.indexOf('\n'); lf >= 0; lf = pending_.indexOf('\n', start)) {
        lines.append(pending_.mid(start, lf + 1 - start));
        start = lf + 1;
    }
    if (start > 0)
        pending_.remove(0, start);
    if (pending_.size() > kMaxPending) {
        dropped_ += quint64(pending_.size() - kMaxPending);
        pending_.remove(0, pending_.size() - kMaxPending);
    }
    return lines;
}

}  // namespace kel
