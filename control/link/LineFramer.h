#pragma once
// Cuts the byte stream from the port into lines ending with a line feed.
// The bytes still waiting for their line feed are bounded: a stream that never
// ends a line keeps only its newest kMaxPending bytes, so the wire can never
// grow memory without limit.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace kel {

class LineFramer {
public:
    static constexpr qsizetype kMaxPending = 4096;

    // Appends bytes and returns every line completed by them (each with its
    // line feed), oldest first.
    QList<QByteArray> feed(QByteArrayView bytes);

    void clear() { pending_.clear(); }
    qsizetype pendingSize() const { return pending_.size(); }
    // Bytes thrown away because a line grew past the bound.
    quint64 droppedBytes() const { return dropped_; }

private:
    QByteArray pending_;
    quint64 dropped_ = 0;
};

}  // namespace kel
