// The line framer and the trigger matcher over any byte stream, cut into reads
// of sizes taken from the input: every line handed out ends with its one CR LF
// and holds no other line end, the bytes held back stay bounded, the same
// stream gives the same lines however it is cut, and every caught packet is
// the tail of its line.
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = data[0] % 64 + 1;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static const QList<kel::Trigger> triggers = [] {
        QList<kel::Trigger> list;
        for (const QByteArray& pattern : kel::triggerPatterns())
            list.append(kel::parsePattern(pattern));
        return list;
    }();

    kel::LineFramer whole, cut;
    const QList<QByteArray> expected = whole.feed(stream);
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(step)) {
        lines += cut.feed(stream.sliced(at, std::min<qsizetype>(qsizetype(step), stream.size() - at)));
        if (cut.pendingSize() > kel::LineFramer::kMaxPending)
            std::abort();
    }
    if (lines != expected || cut.droppedBytes() != whole.droppedBytes()
        || cut.overlongLines() != whole.overlongLines())
        std::abort();

    for (const QByteArray& line : lines) {
        if (line.size() < 3 || !line.endsWith("\r\n"))
            std::abort();
        const QByteArrayView body = QByteArrayView(line).chopped(2);
        if (body.contains('\r') || body.contains('\n'))
            std::abort();
        const kel::TriggerMatch m = kel::matchTrigger(triggers, line);
        if (m.index >= kel::kTriggerCount || m.offset < 0 || m.offset >= line.size())
            std::abort();
        if (m.index >= 0) {
            const QByteArray packet = line.mid(m.offset);
            const QByteArray text = kel::packetText(packet, packet.size());
            if (text.size() > packet.size() || text.contains('\0'))
                std::abort();
        }
    }
    return 0;
}
