/*
 * Shows waiting periods on standard error. run prints a message and, on a terminal, redraws a
 * 40-character bar on each timer tick inside its own nested event loop until the given number of
 * ticks has passed. stop and requestClose end that loop early through loop_, which is set only
 * while run is in exec; stop also makes every later run return at once. notify prints a message,
 * first ending the bar's line on a terminal.
 */
#include "tools/kelcli/TerminalProgress.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define KEL_ISATTY(fd) _isatty(fd)
#define KEL_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define KEL_ISATTY(fd) isatty(fd)
#define KEL_FILENO(f) fileno(f)
#endif

namespace {

// The system's messages use CR LF; a terminal wants LF.
void printLines(const QString& message)
{
    QString text = message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

TerminalProgress::TerminalProgress(QObject* parent)
    : QObject(parent)
    , drawBar_(KEL_ISATTY(KEL_FILENO(stderr)) != 0)
{
}

void TerminalProgress::run(const QString& message, int seconds, int tickMs)
{
    if (stopped_)
        return;
    printLines(message);
    QEventLoop loop;
    QTimer timer;
    int step = 0;
    timer.setInterval(tickMs);
    // Each tick advances one step, and the tick after the last step quits the loop. Steps count
    // ticks, so they are seconds only when tickMs is 1000.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (step >= seconds) {
            loop.quit();
            return;
        }
        draw(++step, seconds);
    });
    draw(0, seconds);
    timer.start();
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    if (drawBar_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

void TerminalProgress::requestClose()
{
    // Queued to this object's thread; dropped if this object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (loop_)
                loop_->quit();
        },
        Qt::QueuedConnection);
}

void TerminalProgress::stop()
{
    stopped_ = true;
    if (loop_)
        loop_->quit();
}

void TerminalProgress::notify(const QString& message)
{
    if (drawBar_) {
        std::fputc('\n', stderr);
    }
    printLines(message);
}

void TerminalProgress::draw(int step, int steps)
{
    if (!drawBar_ || steps <= 0)
        return;
    constexpr int kWidth = 40;
    // For example, step 5 of 20 fills 40*5/20 = 10 cells. The qint64 keeps the product from
    // overflowing.
    const int filled = int(qint64(kWidth) * step / steps);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    // The carriage return moves back to the start of the line, so each draw overwrites the
    // previous bar.
    std::fprintf(stderr, "\r[%s] %d/%d s", bar, step, steps);
    std::fflush(stderr);
}
