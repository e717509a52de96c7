/*
 * Sets up the cursor or history trackbar by role and reports the position only when the left
 * button is released. Keys and wheel turns are accepted without reaching QSlider, so they never
 * move it.
 */
#include "viewer/app/CPlotSlider.h"
#include "viewer/app/ViewerIds.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

using viewer::ObjectName;

CPlotSlider::CPlotSlider(Role role, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), role_(role)
{
    setObjectName(QLatin1String(role == CursorRole ? ObjectName::kCursorSlider : ObjectName::kHistorySlider));
    setTickPosition(role == CursorRole ? QSlider::TicksBelow : QSlider::TicksAbove);
    setTickInterval(1);
    setPageStep(1);
    setSingleStep(1);
    setFocusPolicy(Qt::ClickFocus);
}

void CPlotSlider::stepRight()
{
    setValue(value() + 1);  // QSlider clamps to its range
}

void CPlotSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Stored before the handler runs, so a handler that reads lastPosition() sees the new
        // value.
        lastPosition_ = value();
        if (onRelease_)
            onRelease_(lastPosition_);
    }
    QSlider::mouseReleaseEvent(event);
}

void CPlotSlider::keyPressEvent(QKeyEvent* event)
{
    // Accepting without calling QSlider's handler stops arrow, page and home keys from moving the
    // position.
    event->accept();
}

void CPlotSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
