#pragma once
// The device side of the simulated serial port: a pseudo-terminal master in
// raw mode, and the symbolic link by which a replugged adapter keeps its name.
// Plain POSIX calls; SensorSimulator's serving thread owns what they return.

#include <QByteArray>
#include <QString>

namespace pty {

bool setNonBlockingCloexec(int fd);

// "what: the system's reason" for the last failed call.
QString errnoText(const char* what);

// A raw, non-blocking master whose slave has been opened and closed once, so
// it shows "no client" from the start; the slave's path in `path`. -1 with
// `error` set when there is no pseudo-terminal to be had.
int openMaster(QByteArray* path, QString* error);

// Makes `link` a symbolic link to `target`, replacing an old link there but
// nothing else.
bool makeLink(const QString& link, const QByteArray& target, QString* error);

}  // namespace pty
