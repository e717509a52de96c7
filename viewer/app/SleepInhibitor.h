#pragma once
// Keeps the machine from suspending while the sensor samples: a suspend
// would stop the readings and the log without anyone noticing. On Linux it
// holds a "sleep" inhibitor lock of the login manager (logind, over the
// system bus) for as long as it is acquired; where there is no logind or no
// system bus it does nothing, quietly.

#include <QString>

class SleepInhibitor {
public:
    SleepInhibitor();
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock if it is not held; true when it is held afterwards.
    bool acquire(const QString& why);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
