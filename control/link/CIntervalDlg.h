#pragma once
// The sampling interval dialog: hours, minutes and seconds, checked against
// the sensor's limit of 15300 s (4 hours 15 minutes) on OK.

#include <QDialog>
#include <QString>

class QComboBox;

class CIntervalDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxSeconds = 15300;

    explicit CIntervalDlg(QWidget* parent = nullptr);
    ~CIntervalDlg() override;

    // The texts as shown or typed, taken on OK.
    QString hours() const { return hours_; }
    QString minutes() const { return minutes_; }
    QString seconds() const { return seconds_; }
    // The total in seconds, as taken on OK.
    qint16 interval() const { return interval_; }

    // Hours, minutes and seconds read as atoi reads them, summed in seconds.
    static qint64 totalSeconds(const QString& hours, const QString& minutes,
                               const QString& seconds);

    QComboBox* hoursBox() const { return hoursBox_; }
    QComboBox* minutesBox() const { return minutesBox_; }
    QComboBox* secondsBox() const { return secondsBox_; }

public slots:
    void accept() override;

private:
    QString hours_, minutes_, seconds_;
    qint16 interval_ = 0;
    QComboBox* hoursBox_;
    QComboBox* minutesBox_;
    QComboBox* secondsBox_;
};
