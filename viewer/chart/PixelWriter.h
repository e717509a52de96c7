#pragma once
// Writes the curves' pixels straight into the image a painter draws on.
//
// A thin solid line costs the painter far more per call and per point than
// the few pixels it lights, and the chart sends it thousands of points and
// column rectangles per repaint. Where the painter draws on a 32-bit image
// with nothing that changes a pixel's value (no antialiasing, no scaling, no
// transparency, plain source-over, at most one clip rectangle), lighting a
// pixel is a plain store, so the chart stores the pixels itself.
//
// What a reader must not break: polyline() lights exactly the pixels that
// QPainter::drawPolyline lights with a cosmetic solid pen of width 0 or 1 on
// Qt's raster engine: the same fixed-point steps, the same joins (a pixel
// shared by two segments is lit once, a gap at a change of direction is
// filled, the turning row of a reversal from down to up is lit), and a
// polyline that ends where it began treated as closed, as Qt treats it. The
// tests draw random polylines both ways and compare every pixel.

#include <QPainter>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <optional>

class PixelWriter {
public:
    // A writer for the painter's current state, or nothing when its pixels
    // cannot be stored directly (another device or format, a transform other
    // than a whole-pixel shift, antialiasing, opacity, another composition
    // mode, a clip or system clip that is not one rectangle). A painter on a
    // widget writes into the window's backing store image and qualifies
    // when that image does.
    static std::optional<PixelWriter> forPainter(QPainter& painter);

    // True when the painter's current pen lights whole pixels in one opaque
    // colour (solid, width 0 or 1, no transparency).
    static bool plainPen(const QPen& pen);
    // The pixel value a plain pen writes.
    static QRgb colourOf(const QPen& pen);

    // Draws the polyline through points (painter coordinates) in colour, as
    // drawPolyline would with a plain pen. False, drawing nothing, when a
    // point lies outside the image: the painter must draw that one.
    bool polyline(const QPoint* points, int count, QRgb colour) const;

    // Draws the lines (painter coordinates) as drawLines would with a pen of
    // width 0 or 1 in one opaque colour, solid, dashed or dotted (each line
    // starts the pattern afresh). Only points and lines drawn rightwards or
    // downwards on the image are taken; false, drawing nothing, for any
    // other: the painter must draw them.
    bool lines(const QLine* lines, int count, const QPen& pen) const;

    // Fills the rectangles (painter coordinates), each clipped.
    void fillRects(const QRect* rects, int count, QRgb colour) const;

private:
    PixelWriter() = default;

    std::uint32_t* bits_ = nullptr;
    qsizetype stride_ = 0;  // pixels per image line
    QRect image_;           // the whole image, device coordinates
    QRect clip_;            // the pixels that may change, device coordinates
    QPoint offset_;         // painter coordinates to device coordinates
};
