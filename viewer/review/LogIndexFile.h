// What the two halves of the log index share: a file as the index reads it,
// and the in-place comparison of a sensor's model and serial.
#pragma once

#include "viewer/review/LogIndex.h"
#include "viewer/review/MappedFile.h"
#include "viewer/review/RecordLine.h"

namespace kel::review {

struct LogIndex::File {
    explicit File(const QString& path) : map(path) {}
    MappedFile map;
    size_t state = 0;          // its entry in files_
    RecordLine reader;
    qint64 scanned = 0;        // bytes read to the end of a line
    qint64 countedTo = 0;      // lines starting before this were counted already
    qint64 tailStart = -1;     // a last line without its line end, read as it stood
    RecordLine::Kind tailKind = RecordLine::Blank;
    int tailSet = -1;
    qint64 firstMs = LocalClock::kNone;
};

// A model or serial number is a few bytes: compared in place rather than by a
// call to memcmp for every record.
inline bool sameBytes(QByteArrayView a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

}  // namespace kel::review
