#pragma once
// The sensor's model and serial number as its measurement lines carry them:
// "MEASUREMENT<TAB>4821<TAB>1234<TAB>Oxygen:<TAB>..." as sent, or the same with
// each tab shown as spaces, as a line list shows it. The one rule every
// program names a sensor by: the hosts when they publish and name files,
// kelcli when it exports a log.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kel {

struct ModelSerial {
    QByteArray model;
    QByteArray serial;
};

// Empty when the line is not a measurement line with both numbers.
std::optional<ModelSerial> measurementIdentity(QByteArrayView line);

// The same, as views into `line`: for a reader that goes through a long log
// and copies nothing per record.
struct ModelSerialView {
    QByteArrayView model;
    QByteArrayView serial;
};
std::optional<ModelSerialView> measurementIdentityIn(QByteArrayView line);

// True when `word` may be a model or serial number a sensor says of itself:
// not empty, at most 64 bytes, no control character and no ':' (which ends
// a field's label, as in "Oxygen:"). Any other byte is kept: names are made
// safe for files and topics by sensorName().
bool identityWord(QByteArrayView word);

}  // namespace kel
