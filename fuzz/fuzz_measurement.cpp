// The measurement parser, the display form and the log record over any line:
// no fault, a display form without line ends or tabs, and a record that always ends
// its line with exactly one CR LF.
#include "control/link/LineProtocol.h"
#include "control/link/MeasurementLog.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
    Reading reading{};
    kel::parseMeasurement(line, reading);

    const QByteArray shown = kel::displayForm(line);
    if (shown.contains('\r') || shown.contains('\n') || shown.contains('\t'))
        std::abort();

    static const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    const QByteArray record = kel::formatLogRecord(when, line);
    if (!record.endsWith("\r\n") || record.chopped(2).endsWith('\r') || record.chopped(2).endsWith('\n'))
        std::abort();
    if (record.contains(' ') || record.contains('#'))
        std::abort();
    return 0;
}
