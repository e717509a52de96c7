#pragma once
// An auto-reset event with a timed wait: set() wakes one wait (or, when nobody
// waits, stays pending until the next wait or reset()); a wait that sees the
// event consumes it. The contact worker waits on one of these for the sensor's
// Interval reply or for the end of the progress display.

#include <chrono>
#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    void set()
    {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }

    void reset()
    {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }

    // True when the event was signalled within `timeout` (it is reset again);
    // false when the time ran out.
    bool waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};
