#pragma once
// "Graph Time Range": the length of the chart's time window in minutes and
// seconds, at least 30 seconds and at most what the chart's window holds at
// the sampling interval. Each field must hold a whole number (a sign
// allowed, "-1" is minus one); an empty field or letters are refused, and
// every refusal keeps the dialog open with the input.

#include <QDialog>

class QLineEdit;

class CGraphRangeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumSeconds = 30;
    // The longest window the chart is asked to hold, in sampling intervals:
    // a day of one-second readings. Four windows of history are kept, so
    // this bounds the chart's memory (about 40 MB) whatever is typed.
    static constexpr int kMaxWindowIntervals = 86400;

    explicit CGraphRangeDlg(QWidget* parent = nullptr);
    ~CGraphRangeDlg() override;

    // The sampling interval the window is measured in (0: not sampling).
    void SetInterval(int interval) { interval_ = interval; }

    // Minutes x 60 + seconds as last read.
    int GetSeconds() const;

    // Leading blanks, an optional sign and the leading digits; else 0.
    static int AtoiText(const QString& text);
    // The window in sampling intervals for `seconds` at `interval` seconds
    // (2 s when the sensor does not sample), at least 15.
    static int WindowIntervals(int seconds, int interval);

    QLineEdit* MinutesEdit() const { return minutes_; }
    QLineEdit* SecondsEdit() const { return seconds_; }

public slots:
    void accept() override;

private:
    void refuse(const QString& text, QLineEdit* field);

    int interval_ = 0;
    QLineEdit* minutes_;
    QLineEdit* seconds_;
};
