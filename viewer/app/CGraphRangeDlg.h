#pragma once
// "Graph Time Range": the length of the chart's time window in minutes and
// seconds, at least 30 seconds. The fields are plain text read as the C
// library's atoi reads them, so "abc" counts as 0 and "-1" as minus one.

#include <QDialog>

class QLineEdit;

class CGraphRangeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumSeconds = 30;

    explicit CGraphRangeDlg(QWidget* parent = nullptr);
    ~CGraphRangeDlg() override;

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
    QLineEdit* minutes_;
    QLineEdit* seconds_;
};
