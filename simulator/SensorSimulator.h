#pragma once
// A software oxygen optode on a pseudo-terminal. Programs and tests open its
// device path exactly as they would open a real sensor's serial port. It runs
// on a thread of its own (no Qt event loop needed) and speaks the sensor's
// line language: Get_/Set_ for the 17 properties, Do_ for the 5 commands,
// Get_All, Save, Load, Help, measurement lines at the set interval.
// SensorModel.h lists the protocol choices (protected properties, prompt and
// syntax-error replies).
//
// Device behaviour:
// - While no client holds the device open nothing is sent: measurement lines,
//   replies and injected bytes of that time are dropped.
// - Sleep mode (with an interval above 0): the sensor is asleep from start
//   until its first sample. After each sample it stays awake for
//   awakeSeconds (simulated); a command handled while awake keeps it awake
//   for another awakeSeconds. A line that arrives while it sleeps is held
//   (the newest 4 are kept) and handled right after the next sample line.
//   commandsReceived() lists lines when they arrive, held or not.
// - Client lines end in CR, LF or CR LF; empty lines are ignored. A line
//   longer than 4 KiB is cut to its newest 4 KiB and refused as a syntax error.
// - Faults: `garbage` puts 1 to 8 random bytes before every line the sensor
//   sends (bytes 0x80-0xFF, control characters and punctuation; never CR, LF,
//   TAB, NUL, '#', letters or digits, so garbage never completes or starts a
//   line by itself). `endlessLine` sends endlessLineBytes of 'Z' without a
//   line end as soon as a client first opens the device; everything the
//   sensor sends afterwards follows it, so the first line after it ends that
//   endless line. `nulInLine` puts a NUL byte right after the temperature
//   value of each measurement line, before its CR LF. `vanishAfterMs` closes
//   the device (and removes the symlink) as vanish() does.

#include "simulator/SensorSolution.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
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
    // Added tuning; defaults keep the behaviour described above.
    unsigned seed = 0;              // drift and garbage randomness; 0 = fresh each run
    int endlessLineBytes = 64 * 1024;
    double awakeSeconds = 1.0;      // simulated seconds awake after a sample (sleep mode)
    // The water the sensor sits in at start (setSolution() changes it), and a
    // foil whose raw phase has drifted from its factory fit (gain 1, offset 0
    // reads true), so that it reads wrong until it is calibrated.
    SensorSolution solution;
    double foilDriftGain = 1.0;
    double foilDriftOffset = 0.0;
    // Called on the serving thread after a command line has arrived and when
    // the device has vanished, so a program can sleep until then instead of
    // looking on a period. Must not call back into the simulator.
    std::function<void()> onEvent;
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
    // True from a successful start() until stop() or the device vanished.
    bool running() const;
    // True while a client holds the device open.
    bool clientConnected() const;

    // The path a client opens (the symlink if one was asked for, else /dev/pts/N).
    QString devicePath() const;

    // Command lines received so far (the newest 1000), without CR LF, oldest
    // first. Thread-safe.
    QList<QByteArray> commandsReceived() const;
    // Waits up to timeoutMs (real time) until `count` commands in all have arrived.
    bool waitForCommands(int count, int timeoutMs) const;
    // Writes raw bytes to the client as they stand (dropped when no client
    // holds the device open). Thread-safe.
    void inject(const QByteArray& bytes);
    // Closes the device now, as if the sensor were unplugged; returns when the
    // device node and the symlink are gone.
    void vanish();
    // From now on (until called with false) commands are recorded but neither
    // taken nor answered, as by a sensor that stopped listening. Thread-safe.
    void setDeaf(bool deaf);
    // Moves the sensor into another solution; the next reading shows it. Thread-safe.
    void setSolution(const SensorSolution& solution);
    // Current property values as the sensor would report them, e.g. "Interval" -> {"2"}.
    QList<QByteArray> property(const QByteArray& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
