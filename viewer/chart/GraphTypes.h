#pragma once
// Plain value types shared by the chart engine: its rectangle, its colours,
// one stored sample and the record of one plotted curve.

#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

// Colours are 32-bit values laid out 0x00BBGGRR: red sits in the low byte.
using GraphColour = std::uint32_t;

inline QColor toQColor(GraphColour c)
{
    return QColor(int(c & 0xFFu), int((c >> 8) & 0xFFu), int((c >> 16) & 0xFFu));
}

// A rectangle whose right and bottom edges are exclusive, so width = right - left.
// All of the chart's layout arithmetic is written in these terms.
struct GraphRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static GraphRect fromQRect(const QRect& r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    friend bool operator==(const GraphRect&, const GraphRect&) = default;
};

// One slot of a curve's sample array. A freshly allocated array is all zero,
// so every slot starts invalid; invalid slots are skipped when drawing.
struct SampleSlot {
    std::uint8_t valid = 0;
    double value = 0.0;
};

// Line styles of a curve's pen.
enum GraphPenStyle { kPenSolid = 0, kPenDashed = 1, kPenDotted = 2 };

// One plotted quantity. Stored values are already in the chart's common
// plotting scale: the owner maps each reading from axisMin..axisMax onto
// plotMin..plotMax before storing it.
struct CurveRecord {
    GraphColour colour = 0;
    int penStyle = kPenSolid;       // 0 solid, 1 dashed, 2 dotted
    int penWidth = 0;               // 0 = the thinnest line the device draws
    std::unique_ptr<SampleSlot[]> samples;  // capacity + 1 slots; the last one is never read
    QString name;
    QString rangeText;
    QString unit;
    double axisMin = 0.0;
    double axisMax = 0.0;
    double plotMin = 0.0;
    double plotMax = 0.0;
    std::uint32_t capacity = 0;     // usable sample slots
    // The axis range and unit the stored samples were mapped with; when the
    // owner changes axisMin, axisMax or unit it maps the samples again and
    // updates these (set by AddCurve).
    double storedAxisMin = 0.0;
    double storedAxisMax = 0.0;
    QString storedUnit;
};
