#pragma once
// A small modal waiting dialog: a clock picture, a message and a progress bar
// that fills by one step per tick and closes the dialog on the tick after the
// last step. Whoever runs it does the actual work meanwhile (on another thread,
// or through events that keep arriving while its modal loop runs).
//
// Every way the run ends (by itself, Esc, the close box, postClose()) gives the
// Rejected result; the contact procedure relies on that.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultDuration = 20;
    static constexpr int kDefaultTickMs = 1000;

    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Set before the run.
    void setMessage(const QString& message);
    QString message() const { return message_; }
    void setDuration(int seconds);
    int duration() const { return duration_; }
    // Length of one step; the product keeps 1000 ms, tests shorten it.
    void setTickInterval(int ms);
    int tickInterval() const { return tickMs_; }

    // Ticks counted in the current run.
    int elapsed() const { return elapsed_; }
    QProgressBar* progressBar() const { return bar_; }

    // Any thread: ends the run like the user's close. Only valid while the
    // dialog object exists; callers on other threads must guarantee that.
    void postClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void startRun();
    void onTick();

    QString message_;
    int duration_ = kDefaultDuration;
    int tickMs_ = kDefaultTickMs;
    int elapsed_ = 0;
    bool running_ = false;
    QLabel* text_;
    QProgressBar* bar_;
    QTimer* timer_;
};
