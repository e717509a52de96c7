/*
 * Implements the chart's drawing arithmetic as stateless functions: NaN-safe truncation, the
 * layout that carves the plot out of the chart rectangle, font sizes, rotated text origins, label
 * and clock texts, the cursor column, and the slider and repaint rectangles. None of them keeps
 * state, so callers may use them in any order.
 */
#include "viewer/chart/GraphMath.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace graphmath {

std::uint32_t truncToU32(double v)
{
    if (std::isnan(v))
        return 0;
    // Through 64 bits so that negative results wrap as unsigned arithmetic does.
    constexpr double kLimit = 9.0e18;
    // Clamping to ±9e18 keeps the int64 conversion defined; the uint32 cast then keeps the low 32
    // bits, so -1.0 becomes 4294967295.
    const double c = std::clamp(v, -kLimit, kLimit);
    return std::uint32_t(std::int64_t(c));
}

Layout computeLayout(const GraphRect& rect)
{
    Layout l;
    l.chart = rect;
    const int w = rect.width();
    const int h = rect.height();
    // An 800x600 rectangle gives a bottom margin of 100, a top margin of 60 and a rightUnit of
    // 100, so the plot is 600 wide and 440 tall and baseSize is 440.
    l.bottomMargin = h / 6;
    l.topMargin = h / 10;
    l.rightUnit = w / 8;
    l.leftMargin = l.rightUnit;
    l.plot.left = rect.left + l.rightUnit;
    l.plot.top = rect.top + l.topMargin;
    l.plot.right = rect.right - l.rightUnit;
    l.plot.bottom = rect.bottom - l.bottomMargin;
    l.baseSize = std::min(l.plot.width(), l.plot.height());
    return l;
}

int fontPixelSize(int baseSize, int divisor)
{
    // A zero divisor returns the 10-pixel minimum instead of dividing by zero.
    if (divisor == 0)
        return 10;
    return std::max(10, baseSize / divisor);
}

QPoint textOrigin(int x, int y, double angleDegrees, int w, int h, int hAlign, int vAlign)
{
    if (hAlign == 0 && vAlign == 0)
        return QPoint(x, y);
    const double kH = hAlign == 1 ? 0.5 : hAlign == 2 ? 1.0 : 0.0;
    const double kV = vAlign == 1 ? 0.5 : vAlign == 2 ? 1.0 : 0.0;
    // With angle 0, hAlign 1, vAlign 0 and w 40, x0 becomes x - 20, which centres the text on x.
    const double a = angleDegrees * 3.141592653589793 / 180.0;
    const double x0 = x - kH * w * std::cos(a) - kV * h * std::sin(a);
    const double y0 = y + kH * w * std::sin(a) - kV * h * std::cos(a);
    return QPoint(truncToInt(x0), truncToInt(y0));
}

namespace {

QString fixed(double value, int digits)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    // A failed conversion yields an empty label.
    if (r.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

}  // namespace

QString formatLabel(int precision, float value)
{
    // to_chars is the C library's printf in the "C" locale, whatever locale
    // the application runs in: labels always use a decimal point.
    const double v = value;
    if (precision <= 0)
        return fixed(v, 0);
    const QString scratch = fixed(v, std::min(precision, 5));
    const double a = std::fabs(v);
    // Magnitudes near or above 1 are printed with at most 5 decimals, parsed back and reprinted
    // with 12 significant digits, which drops trailing zeros: 30.0 at precision 1 gives "30.0",
    // which reads back as "30". Smaller values get their trailing zeros chopped instead, so 0.50
    // gives 0.5.
    if (a > 0.99999) {
        const QByteArray latin = scratch.toLatin1();
        double back = 0.0;
        std::from_chars(latin.constData(), latin.constData() + latin.size(), back);
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, back, std::chars_format::general, 12);
        QString text = QString::fromLatin1(buf, int(r.ptr - buf));
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }
    if (a < 1e-10)
        return QStringLiteral("0");
    QString text = scratch;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString formatClock(std::uint32_t s)
{
    return QString::asprintf("%u:%u:%u", s / 3600u, (s / 60u) % 60u, s % 60u);
}

std::optional<int> cursorX(int plotLeft, int plotRight, std::uint32_t count, std::uint32_t points,
                           std::uint32_t cursorIndex)
{
    const std::uint64_t w = std::uint64_t(std::max(0, plotRight - plotLeft));
    const std::uint64_t c = cursorIndex;
    std::uint64_t offset = 0;
    // While count < points the window is still filling.
    if (count < points) {
        if (c == 0)
            return std::nullopt;
        // While the window fills, the owner has already advanced the index past
        // the newest sample: c - 1 is the sample the line stands on.
        offset = points > 1 ? w * (c - 1) / (points - 1) : 0;
    } else {
        // A one-point window has no width to divide: the line stays at the left edge.
        offset = points > 1 ? w * c / (points - 1) : 0;
    }
    // Capping both the offset and the sum keeps x within int. With plotLeft 100, plotRight 700,
    // points 601 and cursor 300 in a full window, w is 600, the offset is 300 and x is 400.
    const std::int64_t x64 = std::int64_t(plotLeft) + std::int64_t(std::min<std::uint64_t>(offset, INT_MAX));
    int x = int(std::min<std::int64_t>(x64, INT_MAX));
    // The result never lands on the plot's left or right edge column.
    if (x == plotLeft)
        x = plotLeft + 1;
    if (x == plotRight)
        x = plotRight - 1;
    return x;
}

GraphRect sliderRect(const GraphRect& plot, int sliderHeight)
{
    return {plot.left - 7, plot.top - sliderHeight, plot.right + 7, plot.top - 1};
}

GraphRect plotInvalidRect(const GraphRect& plot, const GraphRect& chart)
{
    return {plot.left, plot.top - 1, plot.right, chart.bottom - 1};
}

GraphRect timeAxisInvalidRect(const GraphRect& plot, const GraphRect& chart)
{
    return {chart.left, plot.bottom, chart.right, chart.bottom - 1};
}

int scaleColumns(int plotRight, int rightUnit, const int* widest, int n, int space, int* left)
{
    constexpr int kStep = 30;
    // With plotRight 700, rightUnit 100, widest {20, 40} and space 5, the columns start at 716 and
    // 746. The last label ends at 786, so the function returns 86.
    int x = plotRight + rightUnit / 6;
    int end = x;
    for (int j = 0; j < n; ++j) {
        const int w = widest[j];  // read first: left may be the same array
        if (left)
            left[j] = x;
        end = x + std::max(0, w);
        x += std::max(kStep, w + space);
    }
    return end - plotRight;
}

}  // namespace graphmath
