#pragma once
// The sensor's line protocol as pure functions over bytes: the trigger list that
// tells received lines apart, the measurement parser, the reply splitter and the
// display form of a received line. Nothing here touches a port, so every odd
// input is one row in a table test.
//
// Do not reorder the trigger list: the control tells lines apart by trigger
// index alone (0 measurement, 1 prompt, 20 the Interval reply, ...).

#include "control/link/Reading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace kel {

constexpr int kTriggerCount = 26;
constexpr int kMeasurementTrigger = 0;
constexpr int kPromptTrigger = 1;
constexpr int kSyntaxErrorTrigger = 2;
constexpr int kTimeoutTrigger = 3;
constexpr int kModelNumberTrigger = 4;
constexpr int kFirstPropertyTrigger = 5;   // property catalogue index 0
constexpr int kIntervalTrigger = 20;       // property catalogue index 15
constexpr int kFirstFoilTrigger = 22;

// The 26 patterns in trigger order, as registered with the serial layer:
// "MEASU*\n", "#\r\n", "SYNTAX*\n", "TIMEO*\n", "4821*\n", the 17 property
// names each followed by "*\n", then "f1*\n", "f2*\n", "K0Coef*\n", "K1Coef*\n".
QList<QByteArray> triggerPatterns();

// A pattern split into what the matcher needs: the start text and whether a
// "*" run follows it. Every pattern ends with a line feed; one without "*"
// ("#\r\n") must be the whole tail of the line.
struct Trigger {
    QByteArray start;    // "MEASU", or "#\r\n" for the exact pattern
    bool wildcard = true;
};
Trigger parsePattern(const QByteArray& pattern);

struct TriggerMatch {
    int index = -1;       // -1: no trigger caught the line
    qsizetype offset = 0; // where the packet starts within the line
};

// One complete received line (ending with its line feed) against the triggers:
// the start text that occurs earliest in the line wins, ignoring ASCII letter
// case; ties go to the lower index. The packet is line.mid(offset).
TriggerMatch matchTrigger(const QList<Trigger>& triggers, QByteArrayView line);

// The text of a packet as the control sees it: at most `length` bytes and none
// from the first NUL byte on.
QByteArray packetText(QByteArrayView bytes, qsizetype length);

// Parses a measurement line into `into`. Values are written one by one as they
// are found, so a failed parse may leave the earlier ones changed.
bool parseMeasurement(QByteArrayView text, Reading& into);

// Splits a property reply line: field 0 is the name, the next two fields are
// skipped, then one field per value (see the tests for short lines).
QList<QByteArray> splitReply(QByteArrayView text);

// The interval of an Interval reply ("Interval\t4821\t1234\t2"), read as
// atoi reads it; nothing when the reply holds no value.
std::optional<int> intervalInReply(QByteArrayView text);

// Spaces removed, each tab replaced by five spaces, CR and LF removed.
QByteArray displayForm(QByteArrayView text);

// The C library's atoi: leading blanks skipped, an optional sign, digits up to
// the first non-digit, 0 when there are none. Saturates instead of overflowing.
int atoiText(QByteArrayView text);

// The C library's strtod over a field: 0 when the text is not a number.
double strtodText(QByteArrayView text);

}  // namespace kel
