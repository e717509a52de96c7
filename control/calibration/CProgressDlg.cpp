/*
 * Shows a modal wait with a painted clock, a message and a bar that a timer advances one step per
 * tick. Showing the dialog starts a run: startRun resets the count, sets the bar to 0..duration
 * and starts the timer, and the tick after the last step queues a reject. Every end, whether by
 * the timer, Esc, the close box or postClose, passes through done, which stops the timer and
 * clears running_ so a later exec starts afresh.
 */
#include "control/calibration/CProgressDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QtMath>

namespace {

// The 40 x 40 clock picture: a cyan dial with black hour marks and hands on a
// grey surround.
class ClockFace : public QWidget {
public:
    explicit ClockFace(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::gray);

        const QPointF centre(20.0, 20.0);
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(Qt::cyan);
        p.drawEllipse(centre, 17.0, 17.0);

        for (int hour = 0; hour < 12; ++hour) {
            // Angles run clockwise from twelve: x uses sin and y uses minus cos because screen y
            // grows downward, so hour 3 gives a = 90° and a mark from (31.5, 20) to (36, 20).
            const double a = qDegreesToRadians(hour * 30.0);
            // Marks at 12, 3, 6 and 9 start nearer the centre, making them 4.5 px long against 2.5
            // px for the others.
            const double inner = (hour % 3 == 0) ? 11.5 : 13.5;
            p.drawLine(centre + QPointF(inner * qSin(a), -inner * qCos(a)),
                       centre + QPointF(16.0 * qSin(a), -16.0 * qCos(a)));
        }
        auto hand = [&](double degrees, double length, double width) {
            const double a = qDegreesToRadians(degrees);
            p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre, centre + QPointF(length * qSin(a), -length * qCos(a)));
        };
        hand(305.0, 8.0, 2.0);   // hour hand near ten
        hand(60.0, 12.5, 1.5);   // minute hand at ten past
    }
};

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint),
      message_(QStringLiteral("Collecting calibration data ...")),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      timer_(new QTimer(this))
{
    setWindowTitle(QString());
    setModal(true);

    auto* clock = new ClockFace(this);
    clock->setObjectName(QStringLiteral("clock"));
    text_->setObjectName(QStringLiteral("message"));
    text_->setWordWrap(true);
    text_->setMinimumWidth(260);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setTextVisible(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(clock, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(bar_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    timer_->setInterval(tickMs_);
    connect(timer_, &QTimer::timeout, this, &CProgressDlg::onTick);
    setMessage(message_);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::setMessage(const QString& message)
{
    message_ = message;
    // The message may carry CR LF line ends; a label wants plain line feeds.
    QString shown = message;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setText(shown);
}

void CProgressDlg::setDuration(int seconds) { duration_ = seconds; }

void CProgressDlg::setTickInterval(int ms)
{
    tickMs_ = ms;
    timer_->setInterval(ms);
}

void CProgressDlg::postClose()
{
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void CProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show from show() or exec() starts a run; a spontaneous show, such as one the window
    // system sends on restoring the window, keeps the current run and its count.
    if (!event->spontaneous() && !running_)
        startRun();
}

void CProgressDlg::startRun()
{
    running_ = true;
    elapsed_ = 0;
    bar_->setRange(0, duration_);
    bar_->setValue(0);
    timer_->start();
}

void CProgressDlg::onTick()
{
    ++elapsed_;
    // With a duration of 20 the bar reaches 20 on tick 20 and tick 21 closes the dialog, about 21
    // s at 1000 ms; a duration of 0 closes on the first tick.
    if (elapsed_ > duration_) {
        timer_->stop();
        postClose();
        return;
    }
    bar_->setValue(bar_->value() + 1);
}

void CProgressDlg::done(int result)
{
    timer_->stop();
    running_ = false;
    // Reached by every end, so the timer never ticks into a dialog that has already closed.
    QDialog::done(result);
}
