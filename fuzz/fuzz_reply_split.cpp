// The reply splitter and the C-library-like number readers over any reply
// line: no fault, and at least the name and one value field always.
#include "control/link/LineProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> fields = kel::splitReply(line);
    if (fields.size() < 2)
        std::abort();
    for (const QByteArray& field : fields) {
        if (field.size() > line.size())
            std::abort();
        kel::atoiText(field);
        kel::strtodText(field);
    }
    return 0;
}
