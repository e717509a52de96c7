#pragma once
// What stands between the user and a serial device, in words for `ports --all`:
// "usable", "in use", "permission denied (join group dialout)", "no device".

#include <QByteArray>

namespace kelcli {

// Tries the device as the link would open it (read and write, without
// becoming its controlling terminal) and closes it again at once.
QByteArray portState(const QByteArray& devicePath);

}  // namespace kelcli
