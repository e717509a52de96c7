#pragma once
// The contact procedure's progress display for a terminal: the message and a
// bar on stderr, one step per tick, ending on the tick after the last step,
// on requestClose() from any thread, or when the host asks it to stop.

#include "control/link/ContactProgress.h"

#include <QObject>

class QEventLoop;

class TerminalProgress : public QObject, public IContactProgress {
    Q_OBJECT
public:
    explicit TerminalProgress(QObject* parent = nullptr);

    void run(const QString& message, int seconds, int tickMs) override;
    void requestClose() override;
    void notify(const QString& message) override;

    // The host is ending (an interrupt): ends a running run() and makes later
    // ones return at once. User-interface thread.
    void stop();

private:
    void draw(int step, int steps);

    QEventLoop* loop_ = nullptr;  // set while run() runs
    bool drawBar_ = false;        // only a terminal gets the redrawn bar
    bool stopped_ = false;
};
