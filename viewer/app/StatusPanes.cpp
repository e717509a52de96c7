/*
 * Manages three status-bar panes (port, sensor and log) that stay hidden until there is something
 * to report. The log pane follows LoggingChanged, LogWriteFailed and LogWriteRecovered. The sensor
 * pane, always red, reports a contact that ended with no answer, or a silence timer that fires
 * when no reading has come for three sample intervals. Sampling sets the interval and arms that
 * timer, and each ReadingArrived re-arms it.
 */
#include "viewer/app/StatusPanes.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace {

// The widest a pane grows, so that the passing message keeps its room.
constexpr int kPaneWidth = 300;

QLabel* pane(QStatusBar* bar, const char* name)
{
    auto* label = new QLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    label->setMaximumWidth(kPaneWidth);
    label->hide();
    // Lasting panes: the passing message on the left ends where they begin.
    bar->addPermanentWidget(label);
    return label;
}

// A pane's text shortened in its middle (a file's name stays readable) so
// the panes leave the message room; the whole text is its tool tip.
void setPaneText(QLabel* label, const QString& text)
{
    constexpr int kWidest = kPaneWidth;
    // Text wider than 300 pixels loses its middle to an ellipsis, so both the start and the file
    // name at the end stay visible.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, kWidest));
    label->setToolTip(text);
}

void setAlarm(QLabel* label, bool alarm)
{
    QPalette palette = label->palette();
    // Clearing the alarm copies the status bar's own text colour rather than a fixed black, so the
    // pane matches the bar.
    palette.setColor(QPalette::WindowText, alarm ? QColor(Qt::red) : label->parentWidget()->palette().color(
                                                                          QPalette::WindowText));
    label->setPalette(palette);
}

}  // namespace

StatusPanes::StatusPanes(QStatusBar* bar)
    : QObject(bar), port_(pane(bar, "portState")), sensor_(pane(bar, "sensorState")), log_(pane(bar, "logState"))
{
    // The sensor pane only ever shows problems, so it is red from the start.
    setAlarm(sensor_, true);
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] {
        // silent_ records that the pane shows this message, so only a reading or a stop in
        // sampling hides it. The time is added only once some reading has arrived.
        silent_ = true;
        const QString since = lastReading_.isValid()
            ? QStringLiteral(" since %1").arg(lastReading_.toString(QStringLiteral("HH:mm:ss")))
            : QString();
        ShowSensor(QStringLiteral("No reading from %1%2.").arg(SensorText(), since));
    });
}

StatusPanes::~StatusPanes() = default;

QString StatusPanes::SensorText() const
{
    return sensorName_.isEmpty() ? QStringLiteral("the sensor")
                                 : QStringLiteral("the sensor on %1").arg(QDir::toNativeSeparators(sensorName_));
}

void StatusPanes::LoggingChanged(bool on, const QString& path)
{
    logPath_ = path;
    // Any change in logging clears an earlier failure and its red colour.
    logFailing_ = false;
    setAlarm(log_, false);
    if (!on) {
        log_->hide();
        return;
    }
    setPaneText(log_, QStringLiteral("Logging to %1").arg(QDir::toNativeSeparators(path)));
    log_->show();
}

void StatusPanes::LogWriteFailed(const QString& message)
{
    logFailing_ = true;
    setPaneText(log_, QStringLiteral("Logging failed: %1").arg(message));
    setAlarm(log_, true);
    log_->show();
}

void StatusPanes::LogWriteRecovered()
{
    // Recovery shows "Logging to" again, with the path that LoggingChanged was last given.
    LoggingChanged(true, logPath_);
}

void StatusPanes::ShowSensor(const QString& text)
{
    setPaneText(sensor_, text);
    sensor_->show();
}

void StatusPanes::ContactEnded()
{
    // Once any line has arrived, the end of a contact reports nothing.
    if (!answered_)
        ShowSensor(QStringLiteral("No answer from %1.").arg(SensorText()));
}

void StatusPanes::ArmSilence()
{
    if (intervalSeconds_ > 0)
        silence_.start(3 * intervalSeconds_ * secondMs_);
    else
        silence_.stop();
}

void StatusPanes::Sampling(int seconds)
{
    // Negative intervals count as zero. Stopping clears a silence message, but a no-answer message
    // stays.
    intervalSeconds_ = std::max(0, seconds);
    if (intervalSeconds_ == 0 && silent_) {
        silent_ = false;
        sensor_->hide();
    }
    ArmSilence();
}

void StatusPanes::LineArrived()
{
    // Only the first line counts. It hides the pane unless a silence message is up, which only a
    // reading may clear.
    if (answered_)
        return;
    answered_ = true;
    if (!silent_)
        sensor_->hide();
}

void StatusPanes::ReadingArrived()
{
    // A reading also counts as the sensor's answer.
    LineArrived();
    lastReading_ = QDateTime::currentDateTime();
    if (silent_) {
        silent_ = false;
        sensor_->hide();
    }
    ArmSilence();
}
