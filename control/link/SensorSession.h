#pragma once
// The control's side of the link, without widgets, shared by the control and
// the headless host: the handling of every caught line (latest reading,
// interval, last received text, the three events, the log record), the
// interval setting, and the logging switch.
//
// Order for a measurement line: newMeasAvailable, stringReceived, then the log
// record. Everything runs on the user-interface thread.

#include "control/link/CSensorLink.h"
#include "control/link/MeasurementLog.h"
#include "control/link/Reading.h"

#include <QObject>
#include <QString>

class SensorSession : public QObject {
    Q_OBJECT
public:
    explicit SensorSession(QObject* parent = nullptr);
    ~SensorSession() override;

    CSensorLink& link() { return link_; }

    // The control's own handling of a caught line.
    void handleLine(int index, const QByteArray& text);

    Reading latestReading() const { return reading_; }
    qint16 interval() const { return interval_; }
    // Stores n, sends "Set_Interval(n)", waits 10 ms, sends "Save".
    void setInterval(qint16 n);
    // The sensor refused a new interval: the one in force is still `n`.
    void takeBackInterval(qint16 n) { interval_ = n; }

    // Contact procedure; true when an Interval reply arrived during it.
    bool initSensor(IContactProgress& progress);

    bool loggingOn() const { return loggingOn_; }
    QString logPath() const;
    // What the log settings dialog's OK does: on from off takes the path; off
    // from on keeps it; anything else changes nothing.
    void applyLogSettings(bool enable, const QString& path);
    // The same with the path in the system's own bytes, used as they stand.
    void applyLogSettingsNative(bool enable, const QByteArray& path);
    quint64 lostLogRecords() const { return log_.lostRecords(); }

signals:
    // Emitted for every caught line before the session handles it, so a host
    // can pass the line to its open dialogs first.
    void lineArrived(int index, const QByteArray& text);
    void newMeasAvailable();
    void stringReceived();
    void stringSent();
    // A log record could not be written; emitted once per streak of failures.
    void logWriteFailed(const QString& message);
    // A record was written again after a streak of failures.
    void logWriteRecovered();
    // Logging was switched on (with the file it writes) or off.
    void loggingChanged(bool on, const QString& path);
    // A received line was longer than the transport keeps and lost its start;
    // emitted once per streak of such lines (the counts are on link().apax()).
    void lineTooLong(const QString& message);

private:
    void onPacket(int index, const QByteArray& text);

    CSensorLink link_;
    MeasurementLog log_;
    Reading reading_;
    qint16 interval_ = 0;
    bool loggingOn_ = false;
    QByteArray logPath_;  // the system's own bytes
    bool intervalSeen_ = false;
};
