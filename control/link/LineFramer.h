#pragma once
// Cuts the byte stream from the port into lines. CR, LF and CR LF each end one
// line (an LF right after a CR belongs to that CR, also across reads), and
// every line is handed out ending with CR LF, whatever ended it on the wire;
// empty lines are dropped.
//
// The bytes still waiting for their line end are bounded: a line that grows
// past kMaxPending keeps only its newest kMaxPending bytes. Such lines are
// counted, with the bytes thrown away, so the host can tell the user; a run of
// overlong lines up to the next line that fitted is one streak.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace kel {

class LineFramer {
public:
    static constexpr qsizetype kMaxPending = 4096;

    // Appends bytes and returns every line completed by them (each ending
    // with CR LF), oldest first.
    QList<QByteArray> feed(QByteArrayView bytes);

    void clear();
    qsizetype pendingSize() const { return pending_.size(); }
    // Bytes thrown away because a line grew past the bound.
    quint64 droppedBytes() const { return dropped_; }
    // Lines that lost their start that way (counted when the loss begins).
    quint64 overlongLines() const { return overlongLines_; }
    // Streaks of overlong lines begun so far.
    quint64 overlongStreaks() const { return streaks_; }

private:
    void append(const char* data, qsizetype size);
    void endLine(QList<QByteArray>& lines);

    QByteArray pending_;
    bool afterCr_ = false;     // the last byte ended a line with CR
    bool truncating_ = false;  // the pending line has lost its start
    bool inStreak_ = false;    // no line has fitted since the last overlong one
    quint64 dropped_ = 0;
    quint64 overlongLines_ = 0;
    quint64 streaks_ = 0;
};

}  // namespace kel
