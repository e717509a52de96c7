#pragma once
// What the contact procedure needs of its progress display, so that the link
// core stays free of widgets: the control fills it with its progress dialog, a
// headless host with a progress bar on the terminal.

#include <QString>

// The contact procedure's schedule, the one both of its forms keep (the
// worker behind the progress display, CSensorLink::runContact, and the one on
// the event loop, ContactAttempts).
struct ContactTiming {
    int firstWaitMs = 3000;  // wait after the first "Get_Interval"
    int waitStepMs = 5000;   // each further wait is this much longer
    int maxTries = 8;        // further "Get_Interval" sends after the first
    int dialogSeconds = 140; // the progress display ends itself after this
    int tickMs = 1000;       // one progress step

    // The wait for the reply after the first send and `retries` further ones.
    int waitAfter(int retries) const { return firstWaitMs + retries * waitStepMs; }
    // Whether another "Get_Interval" may follow `retries` further sends.
    bool mayRetry(int retries) const { return retries < maxTries; }
};

class IContactProgress {
public:
    virtual ~IContactProgress() = default;
    // User-interface thread. Shows `message` and one step per `tickMs` for
    // `seconds` steps; ends by itself on the tick after the last step, or when
    // the user closes it, or on requestClose(). Keeps serving events meanwhile.
    virtual void run(const QString& message, int seconds, int tickMs) = 0;
    // Any thread. Ends a running run() like the user's close; harmless otherwise.
    virtual void requestClose() = 0;
    // User-interface thread. The contact worker ran out of tries: tell the user.
    virtual void notify(const QString& message) = 0;
};
