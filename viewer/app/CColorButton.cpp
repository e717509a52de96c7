/*
 * Draws a push button as a colour swatch. paintEvent fills the whole rectangle with the stored
 * colour, frames it with two nested sunken panels and adds the style's focus frame while the
 * button has focus. setColour schedules that repaint through update().
 */
#include "viewer/app/CColorButton.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>
#include <QStyleOptionFrame>

CColorButton::CColorButton(QWidget* parent)
    : QPushButton(parent)
{
}

void CColorButton::setColour(GraphColour colour)
{
    colour_ = colour;
    update();
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // The fill is painted first, so the edges lie on top of it.
    p.fillRect(r, toQColor(colour_));
    // Sunken on both borders: dark above and left, light below and right, twice.
    const QPalette& pal = palette();
    qDrawShadePanel(&p, r, pal, true, 1);
    qDrawShadePanel(&p, r.adjusted(1, 1, -1, -1), pal, true, 1);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The 3-pixel inset keeps the focus frame inside both borders.
        focus.rect = r.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}
