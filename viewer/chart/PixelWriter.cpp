#include "viewer/chart/PixelWriter.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// The raster engine's thin-line rules, for end points on whole pixels. Its
// coordinates are 26.6 fixed point and its steps 16.16; a whole pixel p is
// 64 p, so the rounding below is the engine's own.
class LineRaster {
public:
    // Device pixels; points are shifted by offset onto them.
    LineRaster(std::uint32_t* bits, qsizetype stride, const QRect& clip, QPoint offset, std::uint32_t colour)
        : bits_(bits), stride_(stride), left_(clip.left()), top_(clip.top()), right_(clip.right()),
          bottom_(clip.bottom()), offset_(offset), colour_(colour)
    {
    }

    // A polyline that ends on its first point is closed: the join at its
    // start then follows from its last segment.
    void polyline(const QPoint* p, int n)
    {
        if (n < 2)
            return;
        if (p[0] == p[n - 1])
            closing(offset_ + (n > 2 ? p[n - 2] : p[n - 1]), offset_ + p[0]);
        for (int i = 1; i < n; ++i) {
            const QPoint a = p[i - 1] + offset_, b = p[i] + offset_;
            segment(a.x(), a.y(), b.x(), b.y());
        }
    }

private:
    struct Pixel {
        int x = INT_MIN;
        int y = INT_MIN;
    };

    enum Direction { kNone = 0, kDown = 1, kUp = 2, kRight = 4, kLeft = 8, kVertical = 3, kHorizontal = 12 };

    static int fixedDiv(int a, int b)  // 16.16 quotient of two 26.6 lengths
    {
        if (a == 0)  // a line along an axis, the most common in a dense chart
            return 0;
        if (std::abs(a) > 0x7fff)
            return int(std::int64_t(a) * 65536 / b);
        return a * 65536 / b;
    }

    void put(int x, int y)
    {
        if (x >= left_ && x <= right_ && y >= top_ && y <= bottom_)
            bits_[y * stride_ + x] = colour_;
    }

    // One segment from (a1, b1) to (a2, b2) in 26.6: `a` is the axis along
    // which the engine steps (y for steep segments), `b` the other one.
    // Written once for both through swapped roles.
    template <bool Steep>
    void step(int a1, int b1, int a2, int b2)
    {
        const Direction forward = Steep ? kDown : kRight;
        const Direction backward = Steep ? kUp : kLeft;
        const int mask = Steep ? kVertical : kHorizontal;
        Direction dir = forward;
        bool swapped = false;
        if (a1 > a2) {
            swapped = true;
            std::swap(a1, a2);
            std::swap(b1, b2);
            dir = backward;
        }
        const int inc = fixedDiv(b2 - b1, a2 - a1);
        int b = b1 * 1024;
        auto at = [](int minor, int major) { return Steep ? Pixel{minor, major} : Pixel{major, minor}; };
        // Reversing along the major axis: a flat cap on the side of the turn.
        if ((lastDir_ ^ mask) == dir) {
            if (swapped) {
                a2 += 32;
            } else {
                a1 -= 32;
                b -= inc >> 1;
            }
        }
        int a = (a1 + 32) >> 6;
        int as = (a2 + 32) >> 6;
        Pixel last = last_;
        if (a != as) {
            const int round = inc > 0 ? 32 : 0;
            b += ((a * 64) + round - a1) * inc >> 6;
            Pixel first = at(b >> 16, a);
            last = at((b + (as - a - 1) * inc) >> 16, as - 1);
            if (swapped)
                std::swap(first, last);
            const bool axisAligned = std::abs(inc) < (1 << 14);
            if (last_.x > INT_MIN) {
                if (first.x == last_.x && first.y == last_.y) {
                    // The pixel the previous segment ended on is not lit twice.
                    if (swapped) {
                        --as;
                    } else {
                        ++a;
                        b += inc;
                    }
                } else if (lastDir_ != dir
                           && ((axisAligned && lastAxisAligned_ && last_.x != first.x && last_.y != first.y)
                               || std::abs(last_.x - first.x) > 1 || std::abs(last_.y - first.y) > 1)) {
                    // A gap at a change of direction gets one more pixel.
                    if (swapped) {
                        ++as;
                    } else {
                        --a;
                        b -= inc;
                    }
                }
            }
            lastDir_ = dir;
            lastAxisAligned_ = axisAligned;
            // Unchecked stores when every pixel of the segment (two pixels
            // of margin for rounding and the joins) lies inside the clip.
            const int minorLo = (std::min(b1, b2) >> 6) - 2, minorHi = (std::max(b1, b2) >> 6) + 2;
            const int majorLo = std::min(a, as) - 2, majorHi = std::max(a, as) + 2;
            const bool inside = Steep ? minorLo >= left_ && minorHi <= right_ && majorLo >= top_ && majorHi <= bottom_
                                      : majorLo >= left_ && majorHi <= right_ && minorLo >= top_ && minorHi <= bottom_;
            if (inside && Steep) {
                std::uint32_t* row = bits_ + a * stride_;
                do {
                    row[b >> 16] = colour_;
                    row += stride_;
                    b += inc;
                } while (++a < as);
            } else if (inside) {
                do {
                    bits_[(b >> 16) * stride_ + a] = colour_;
                    b += inc;
                } while (++a < as);
            } else {
                do {
                    if constexpr (Steep)
                        put(b >> 16, a);
                    else
                        put(a, b >> 16);
                    b += inc;
                } while (++a < as);
            }
        }
        last_ = last;
    }

    void segment(int x1, int y1, int x2, int y2)
    {
        x1 *= 64;
        y1 *= 64;
        x2 *= 64;
        y2 *= 64;
        if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
            step<true>(y1, x1, y2, x2);
        } else if (x1 != x2) {
            step<false>(x1, y1, x2, y2);
        }
    }

    // The last pixel and direction of the segment p -> q, without drawing.
    void closing(QPoint p, QPoint q)
    {
        last_ = Pixel{};
        const int x1 = p.x() * 64, y1 = p.y() * 64, x2 = q.x() * 64, y2 = q.y() * 64;
        const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
        if (!steep && x1 == x2)
            return;
        int a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
        const bool swapped = a1 > a2;
        if (swapped) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        const int inc = fixedDiv(b2 - b1, a2 - a1);
        int b = b1 * 1024;
        const int a = (a1 + 32) >> 6, as = (a2 + 32) >> 6;
        if (a == as)
            return;
        b += ((a * 64) + (inc > 0 ? 32 : 0) - a1) * inc >> 6;
        const int minor = swapped ? b >> 16 : (b + (as - a - 1) * inc) >> 16;
        const int major = swapped ? a : as - 1;
        last_ = steep ? Pixel{minor, major} : Pixel{major, minor};
        lastDir_ = swapped ? (steep ? kUp : kLeft) : (steep ? kDown : kRight);
        lastAxisAligned_ = std::abs(inc) < (1 << 14);
    }


    std::uint32_t* bits_;
    qsizetype stride_;
    int left_, top_, right_, bottom_;
    QPoint offset_;
    std::uint32_t colour_;
    int lastDir_ = kNone;
    Pixel last_;
    bool lastAxisAligned_ = false;
};

}  // namespace

std::optional<PixelWriter> PixelWriter::forPainter(QPainter& painter)
{
    // The device the engine really writes to: a widget's painter writes into
    // its window's backing store, a redirected painter into its target.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // The painter writes into the image's own data; a shared copy would be
    // detached away from it.
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        || !image->isDetached() || image->isNull())
        return std::nullopt;
    // The engine's 16.16 positions hold pixel coordinates below 32768 only.
    if (image->width() > 16384 || image->height() > 16384)
        return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())
        || std::abs(t.dx()) > 1e6 || std::abs(t.dy()) > 1e6)
        return std::nullopt;
    if (painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;

    PixelWriter w;
    w.offset_ = QPoint(int(t.dx()), int(t.dy()));
    w.image_ = image->rect();
    w.clip_ = w.image_;
    // The system clip (the part of a window being painted, in device
    // coordinates) bounds every pixel as much as the painter's own clip.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() > 1)
            return std::nullopt;
        w.clip_ &= system.boundingRect();
    }
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1)
            return std::nullopt;
        w.clip_ &= clip.boundingRect().translated(w.offset_);
    }
    w.bits_ = reinterpret_cast<std::uint32_t*>(image->bits());
    w.stride_ = image->bytesPerLine() / 4;
    return w;
}

bool PixelWriter::plainPen(const QPen& pen)
{
    // Width 1 lights the same pixels at full strength as the thinnest pen.
    const qreal width = pen.widthF();
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern
           && pen.color().alpha() == 255 && (width == 0.0 || width == 1.0);
}

QRgb PixelWriter::colourOf(const QPen& pen)
{
    // As the engine converts it: through 16-bit premultiplied channels.
    return pen.color().rgba64().premultiplied().toArgb32();
}

bool PixelWriter::polyline(const QPoint* points, int count, QRgb colour) const
{
    // Off the image the engine first cuts the line in floating point, which
    // this does not follow.
    const int left = image_.left() - offset_.x(), right = image_.right() - offset_.x();
    const int top = image_.top() - offset_.y(), bottom = image_.bottom() - offset_.y();
    bool inside = true;
    for (int i = 0; i < count; ++i) {
        const int x = points[i].x(), y = points[i].y();
        inside &= x >= left && x <= right && y >= top && y <= bottom;
    }
    if (!inside)
        return false;
    if (count < 2 || clip_.isEmpty())
        return true;
    LineRaster raster(bits_, stride_, clip_, offset_, 0xFF000000u | colour);
    raster.polyline(points, count);
    return true;
}

bool PixelWriter::lines(const QLine* lines, int count, const QPen& pen) const
{
    const qreal width = pen.widthF();
    if (pen.style() == Qt::NoPen || pen.style() == Qt::CustomDashLine || pen.brush().style() != Qt::SolidPattern
        || pen.color().alpha() != 255 || (width != 0.0 && width != 1.0) || (!pen.isCosmetic() && width != 1.0))
        return false;
    const QRect inside = image_.translated(-offset_);
    for (int i = 0; i < count; ++i) {
        const QLine& l = lines[i];
        const bool along = (l.y1() == l.y2() && l.x1() <= l.x2()) || (l.x1() == l.x2() && l.y1() <= l.y2());
        if (!along || !inside.contains(l.p1()) || !inside.contains(l.p2()))
            return false;
    }
    // The engine's pattern: cumulative ends of the dashes and gaps in 1/64
    // pixel, each at least 1/64.
    const QList<qreal> dashes = pen.style() == Qt::SolidLine ? QList<qreal>() : pen.dashPattern();
    constexpr int kMaxDashes = 16;
    if (dashes.size() > kMaxDashes)
        return false;
    int ends[kMaxDashes];
    int length = 0;
    for (qsizetype i = 0; i < dashes.size(); ++i) {
        length += int(std::clamp(dashes[i] * 64.0, 1.0, 65536.0));
        ends[i] = length;
    }
    const int size = int(dashes.size());
    const int startOffset = int(pen.dashOffset() * 64);
    const std::uint32_t colour = 0xFF000000u | colourOf(pen);
    for (int i = 0; i < count; ++i) {
        const QPoint a = lines[i].p1() + offset_, b = lines[i].p2() + offset_;
        if (a == b) {  // a point, not a line: its pixel whatever the pattern
            if (clip_.contains(a))
                bits_[a.y() * stride_ + a.x()] = colour;
            continue;
        }
        const bool vertical = a.x() == b.x();
        const int from = vertical ? a.y() : a.x(), to = vertical ? b.y() : b.x();
        // Where the pattern stands at the line's first pixel centre.
        int offset = 0, dash = 0;
        if (size > 0) {
            offset = (startOffset + 32) % length;
            if (offset < 0)
                offset += length;
            while (dash < size - 1 && offset >= ends[dash])
                ++dash;
        }
        for (int p = from; p < to; ++p) {
            const int x = vertical ? a.x() : p, y = vertical ? p : a.y();
            if ((size == 0 || (dash & 1) == 0) && x >= clip_.left() && x <= clip_.right() && y >= clip_.top()
                && y <= clip_.bottom())
                bits_[y * stride_ + x] = colour;
            if (size > 0) {
                offset += 64;
                if (offset >= ends[dash] && ++dash == size)
                    dash = 0;
                while (offset >= length)
                    offset -= length;
            }
        }
    }
    return true;
}

void PixelWriter::fillRects(const QRect* rects, int count, QRgb colour) const
{
    const std::uint32_t c = 0xFF000000u | colour;
    const int clipLeft = clip_.left(), clipTop = clip_.top(), clipRight = clip_.right(), clipBottom = clip_.bottom();
    for (int i = 0; i < count; ++i) {
        const QRect& r = rects[i];
        const int left = std::max(r.left() + offset_.x(), clipLeft), right = std::min(r.right() + offset_.x(), clipRight);
        const int top = std::max(r.top() + offset_.y(), clipTop), bottom = std::min(r.bottom() + offset_.y(), clipBottom);
        if (left > right || top > bottom)
            continue;
        std::uint32_t* row = bits_ + top * stride_ + left;
        if (left == right) {  // a column's rows: one store per row
            for (int y = top; y <= bottom; ++y, row += stride_)
                *row = c;
        } else {
            for (int y = top; y <= bottom; ++y, row += stride_)
                std::fill_n(row, right - left + 1, c);
        }
    }
}
