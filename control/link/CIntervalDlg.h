#pragma once
// The sampling interval dialog: hours, minutes and seconds, checked against
// the sensor's limit of 15300 s (4 hours 15 minutes) on OK. Each field must
// hold a whole number of 0 or more: a negative or broken field would go to
// the sensor as an interval it refuses, while the viewer took it as set.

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

    // Shows `seconds` (the interval in force) split into the three boxes.
    void showInterval(int seconds);

    // Why a field's text is no count of hours, minutes or seconds (naming
    // the field), or an empty text when it is one.
    static QString fieldProblem(const QString& field, const QString& text);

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
