#pragma once
// The status bar's lasting panes, on its right where the menu prompts and
// passing messages on its left never reach them (two texts never share a
// place): the port's state, a sensor that has gone quiet, and the log file.
//
// The sensor pane names a sensor that never answered, or that has sent no
// reading for three of its intervals while sampling is on, until readings
// come again. The log pane shows the file while logging is on and turns red
// with the reason when a record could not be written, until one is.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QStatusBar;

class StatusPanes : public QObject {
    Q_OBJECT
public:
    explicit StatusPanes(QStatusBar* bar);
    ~StatusPanes() override;

    QLabel* PortPane() const { return port_; }
    QLabel* SensorPane() const { return sensor_; }
    QLabel* LogPane() const { return log_; }

    // Logging.
    void LoggingChanged(bool on, const QString& path);
    void LogWriteFailed(const QString& message);
    void LogWriteRecovered();
    bool LogFailing() const { return logFailing_; }

    // The sensor, as the user knows it (its device); empty: "the sensor".
    void SetSensorName(const QString& name) { sensorName_ = name; }
    // The contact procedure has ended: a sensor that sent nothing during it
    // is named as not answering.
    void ContactEnded();
    // Sampling at `seconds` per reading; 0 or less: not sampling, so a
    // quiet sensor is expected.
    void Sampling(int seconds);
    // Any line from the sensor; a reading.
    void LineArrived();
    void ReadingArrived();

    // How long one of the sensor's seconds lasts here, in milliseconds
    // (1000; tests shorten it).
    void SetSecondMs(int ms) { secondMs_ = ms; }

private:
    void ShowSensor(const QString& text);
    void ArmSilence();
    QString SensorText() const;

    QLabel* port_;
    QLabel* sensor_;
    QLabel* log_;
    QString logPath_;
    bool logFailing_ = false;

    QString sensorName_;
    bool answered_ = false;
    bool silent_ = false;
    int intervalSeconds_ = 0;
    int secondMs_ = 1000;
    QDateTime lastReading_;
    QTimer silence_;
};
