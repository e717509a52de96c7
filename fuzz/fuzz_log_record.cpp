// The measurement log reader over any file content: no fault, and every
// line it counts is either a record or a malformed line.
#include "control/link/LogRecord.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    kel::LogReader reader(buffer);
    qint64 records = 0;
    reader.read([&](const kel::LogRecord& r) {
        ++records;
        if (r.seconds < 0)
            std::abort();
    });
    if (records + reader.malformed() != reader.lines())
        std::abort();
    return 0;
}
