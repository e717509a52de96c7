#pragma once
// kelcli's two streams: events and results on standard output, one line each
// and flushed at once so scripts see them as they happen; messages on
// standard error, each starting with "kelcli: ".

#include "control/link/MeasurementLog.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelcli {

// Call first thing in main: a standard stream that was closed when the
// program started gets /dev/null, so no file or port opened later takes its
// descriptor (and events never land in the log or on the wire). A closed
// standard output is then treated as one that cannot be written.
void reserveStandardStreams();

// Writes the line and a line end; 0, or the system's error number when
// standard output cannot be written (EPIPE: the reading end of a pipe closed).
int printOut(const QByteArray& line);

// Standard output failed with `error` in a run that has nothing else to keep
// its results: says so, and returns true when that makes the run a failure.
// A closed pipe (`kelcli monitor | head`) is no failure: nobody reads any more.
bool tellStdoutLost(int error);

// Writes a line that is the command's own result (a port list, an interval,
// a property). When standard output cannot be written, says so and returns
// false: the result is lost, which fails the run also for a closed pipe.
bool printResult(const QByteArray& line);

// "kelcli: MESSAGE" on standard error.
void printErr(const QString& message);

using kel::systemError;

// The event lines of a run, on standard output as they fire. The first line
// that cannot be written ends the printing: `goesOn` may say the run still
// keeps its readings elsewhere (it tells the user so itself) and goes on;
// otherwise the loss is told as tellStdoutLost() tells it and `ended` ends
// the run.
class EventStream {
public:
    using Sink = std::function<int(const QByteArray&)>;  // as printOut

    void setSink(Sink sink) { sink_ = std::move(sink); }
    void print(const QByteArray& line);
    // Standard output was lost and that fails the run (exit code 1).
    bool failed() const { return failed_; }

    std::function<bool(int error)> goesOn;
    std::function<void()> ended;

private:
    Sink sink_ = printOut;
    bool gone_ = false;    // events are no longer printed
    bool failed_ = false;
};

}  // namespace kelcli
