#pragma once
// The sensor's model and serial number as its measurement lines carry them:
// "MEASUREMENT<TAB>4821<TAB>1234<TAB>Oxygen:<TAB>..." as sent, or the same with
// each tab shown as spaces, as a line list shows it.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kel::publish {

struct ModelSerial {
    QByteArray model;
    QByteArray serial;
};

// Empty when the line is not a measurement line with both numbers.
std::optional<ModelSerial> measurementIdentity(QByteArrayView line);

}  // namespace kel::publish
