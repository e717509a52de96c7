#pragma once
// kelcli-plot's files: the log read twice (a pipe copied to a temporary file
// first) and the picture written whole or not at all. File names are the
// system's own bytes, never text, so no name is silently changed.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace kelcli {

// Opens the log (a path, or "-" for standard input) for reading twice; on
// failure nothing, and `error` says why.
std::unique_ptr<QIODevice> openLog(const QByteArray& name, QString& error);

// Writes `data` to `target` whole or not at all: a temporary file beside it,
// every write, the flush to disk and the close checked, then renamed over the
// target. Returns the system's reason on failure (the temporary is removed).
QString writeAtomically(const QByteArray& target, const QByteArray& data);

}  // namespace kelcli
