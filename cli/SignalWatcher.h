#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the user-interface thread, so
// an interrupted run ends through the normal path (the port closed, the log
// record in hand finished) instead of dying mid-write. On POSIX the handler
// only writes a byte into a pipe that a socket notifier watches. SIGPIPE is
// ignored: the host notices a closed stdout by its failed write. Once the
// watcher is gone, SIGINT and SIGTERM are ignored until the process ends.

#include <QObject>

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    // Installs the handlers; false if that was not possible.
    bool install();

signals:
    void interrupted(int signalNumber);

private:
    void drain();
    bool installed_ = false;
};
