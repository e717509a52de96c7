#pragma once
// The chart's drawing arithmetic as pure functions: layout of the plot inside
// the chart rectangle, font sizes, the aligned-text origin, label texts, the
// cursor column and the slider strip. CGraph and CRealTimeGraph call these,
// and the tests check them without a window.
//
// All "trunc" in the chart means truncation toward zero of a double result;
// truncToInt/truncToU32 do that without the undefined behaviour that a plain
// cast has for NaN or out-of-range values (a zero-width plot gives infinite
// units per pixel, for instance).

#include "viewer/chart/GraphTypes.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

namespace graphmath {

// NaN -> 0, clamped into the int range.
inline int truncToInt(double v)
{
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return v == v ? int(v) : 0;
}
std::uint32_t truncToU32(double v);    // NaN -> 0, otherwise modulo 2^32 like the 32-bit wrap

// trunc(origin + sign * (v - low) / unitsPerPixel), the chart's mapping of
// data to pixels (a NaN quotient counts as 0). Drawing maps every sample, so
// this multiplies by the reciprocal instead of dividing: the two results
// differ by far less than 1e-7 of a pixel, so their whole parts agree unless
// the result lies that close to a whole number; there the division is redone.
class PixelMap {
public:
    PixelMap(int origin, double low, double unitsPerPixel, double sign)
        : origin_(origin), low_(low), upp_(unitsPerPixel), inv_(1.0 / unitsPerPixel), sign_(sign),
          fast_(inv_ == inv_ && inv_ != 0.0 && inv_ - inv_ == 0.0)
    {
    }
    int operator()(double v) const
    {
        if (fast_) {
            const double d = (v - low_) * inv_;
            if (d > -1e6 && d < 1e6) {
                const double r = origin_ + sign_ * d;
                const int i = int(r);
                const double f = r - i;
                if ((f > 1e-7 && f < 1.0 - 1e-7) || (f < -1e-7 && f > -1.0 + 1e-7))
                    return i;
            }
        }
        double d = (v - low_) / upp_;
        if (d != d)
            d = 0.0;
        return truncToInt(origin_ + sign_ * d);
    }

private:
    double origin_, low_, upp_, inv_, sign_;
    bool fast_;
};

struct Layout {
    GraphRect chart;
    GraphRect plot;
    int leftMargin = 0;
    int topMargin = 0;
    int rightUnit = 0;     // m = W / 8, also the base of the scale tick lengths
    int bottomMargin = 0;
    int baseSize = 0;      // min(plot width, plot height)
};
Layout computeLayout(const GraphRect& rect);

// Pixel height of a text element: max(10, trunc(baseSize / divisor)).
int fontPixelSize(int baseSize, int divisor);

// Top-left origin of a text of extent w x h so that (x, y) is its anchor for
// the alignment factors hAlign/vAlign (0, 1, 2 = 0, 1/2, 1) at angle degrees.
QPoint textOrigin(int x, int y, double angleDegrees, int w, int h, int hAlign, int vAlign);

// Scale label text: "%.f" for precision 0, else "%.1f".."%.5f" shortened as
// the chart shows numbers (30.0 reads 30, 0.50 reads 0.5, tiny values read 0).
QString formatLabel(int precision, float value);

// Whole seconds as "h:m:s" without leading zeros (80 s reads 0:1:20).
QString formatClock(std::uint32_t seconds);

// Column of the cursor line, or nothing when no cursor is drawn (window still
// empty and cursor index 0). count = samples stored, points = points per window.
std::optional<int> cursorX(int plotLeft, int plotRight, std::uint32_t count, std::uint32_t points,
                           std::uint32_t cursorIndex);

// Strip above the plot for the cursor slider; its thumb can reach both edges.
GraphRect sliderRect(const GraphRect& plot, int sliderHeight);

// Region repainted after a reading: plot, time axis and read-outs, no scales.
GraphRect plotInvalidRect(const GraphRect& plot, const GraphRect& chart);
// The band under the plot across the whole chart: a time label centred near
// either end of the plot reaches into the margins and is repainted whole.
GraphRect timeAxisInvalidRect(const GraphRect& plot, const GraphRect& chart);

// Label columns of the value scales right of the plot. The first column
// starts at plotRight + rightUnit / 6; the next one 30 pixels on, or, when
// the widest label of a column and a space do not fit in 30 pixels, that far
// on. left[j] gets each column's left edge (left may be widest itself);
// returns how far right of plotRight the last column's widest label ends.
int scaleColumns(int plotRight, int rightUnit, const int* widest, int n, int space, int* left);

}  // namespace graphmath
