#pragma once
// A software oxygen optode on a pseudo-terminal. Programs and tests open its
// device path exactly as they would open a real sensor's serial port. It runs
// on a thread of its own (no Qt event loop needed) and speaks the sensor's
// line language: Get_/Set_ for the 17 properties, Do_ for the 5 commands,
// Get_All, Save, Load, Help, measurement lines at the set interval.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct SimulatorOptions {
    int intervalSeconds = 2;        // sampling interval at start; 0 = no sampling
    QByteArray serial = "1234";     // serial number in every reply and measurement
    double timeScale = 1.0;         // simulated seconds last timeScale real seconds
    bool sleepMode = false;         // asleep between samples: a command is heard
                                    // only when the next sample is due
    // Fault injection for tests.
    bool garbage = false;           // random bytes between lines
    bool endlessLine = false;       // after start, one line that never ends
    bool nulInLine = false;         // a NUL byte inside each measurement line
    int vanishAfterMs = -1;         // close the device this long after start (real ms)
    QString linkPath;               // optional stable path: a symlink to the pty
};

class SensorSimulator {
public:
    explicit SensorSimulator(SimulatorOptions options = {});
    ~SensorSimulator();
    SensorSimulator(const SensorSimulator&) = delete;
    SensorSimulator& operator=(const SensorSimulator&) = delete;

    // Creates the pty (raw mode) and starts the thread. False with `error` set
    // when the pty cannot be made.
    bool start(QString* error = nullptr);
    void stop();
    bool running() const;

    // The path a client opens (the symlink if one was asked for, else /dev/pts/N).
    QString devicePath() const;

    // Command lines received so far, without CR LF, oldest first. Thread-safe.
    QList<QByteArray> commandsReceived() const;
    // Waits up to timeoutMs (real time) until `count` commands have arrived.
    bool waitForCommands(int count, int timeoutMs) const;
    // Writes raw bytes to the client as they stand. Thread-safe.
    void inject(const QByteArray& bytes);
    // Closes the device now, as if the sensor were unplugged.
    void vanish();
    // Current property values as the sensor would report them, e.g. "Interval" -> {"2"}.
    QList<QByteArray> property(const QByteArray& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
