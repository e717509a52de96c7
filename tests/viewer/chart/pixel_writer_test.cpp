// The chart's own pixel stores against QPainter: a thin solid polyline must
// light exactly the pixels drawPolyline lights, whatever its shape, and the
// writer must refuse every painter state under which a plain store would not
// give the painter's pixels.
#include "viewer/chart/PixelWriter.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Deterministic xorshift generator, so each seed rebuilds the same polyline, pen, clip and image
// format on every run.
class Random {
public:
    // Multiplying by a large odd constant spreads neighbouring seeds apart, and the added 1 makes
    // seed 0 start at state 1 rather than the zero state that xorshift never leaves.
    explicit Random(std::uint64_t seed) : x_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Returns a value in 0 .. n-1 by taking the new state modulo n; n must be positive.
    int below(int n)
    {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return int(x_ % std::uint64_t(n));
    }

private:
    std::uint64_t x_;
};

// Shapes of polylines, each stressing another part of the engine's rules.
enum Shape {
    kColumnSteps,  // x advancing by 0 or 1, big jumps in y (a dense chart)
    kSparse,       // x advancing by several pixels (a sparse chart)
    kWander,       // small steps in every direction, many reversals and joins
    kFlat,         // runs on one row and one column
    kLong,         // segments hundreds of pixels long, steep and shallow
    kShapes
};

// Starts at a random pixel and adds 2 to 61 points; every step is clamped to 0..w-1 and 0..h-1, so
// each point lies inside the image.
std::vector<QPoint> makePolyline(Shape shape, Random& r, int w, int h)
{
    std::vector<QPoint> p;
    int x = r.below(w), y = r.below(h);
    const int n = 2 + r.below(60);
    for (int i = 0; i < n; ++i) {
        p.emplace_back(x, y);
        int dx = 0, dy = 0;
        switch (shape) {
        case kColumnSteps: dx = r.below(2); dy = r.below(41) - 20; break;
        case kSparse: dx = r.below(30) - 5; dy = r.below(41) - 20; break;
        case kWander: dx = r.below(5) - 2; dy = r.below(7) - 3; break;
        // Moves along exactly one axis per step, by -4 .. 4, which gives runs on a single row or
        // column.
        case kFlat: (r.below(2) ? dx : dy) = r.below(9) - 4; break;
        // Covers kLong: offsets reach up to half the image either way, e.g. dx in -650 .. 649 on a
        // 1300-wide image.
        default: dx = r.below(w) - w / 2; dy = r.below(h) - h / 2; break;
        }
        // One step in eight adds no movement, so the next point repeats this one.
        if (r.below(8) == 0)
            dx = dy = 0;  // a repeated point
        x = std::clamp(x + dx, 0, w - 1);
        y = std::clamp(y + dy, 0, h - 1);
    }
    // One polyline in six gets its first point appended, so it also has a join where it closes.
    if (r.below(6) == 0)
        p.push_back(p.front());  // ends where it began: drawn as closed
    return p;
}

// A width-0 pen is cosmetic, one pixel wide whatever the transform; flat caps keep each line from
// reaching past its end points.
QPen chartPen(QColor colour, int width)
{
    QPen pen(colour);
    pen.setWidth(width);
    pen.setCosmetic(width == 0);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

}  // namespace

TEST(PixelWriter, PolylinesLightThePaintersPixels)
{
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    int compared = 0;
    for (int seed = 1; seed <= 1500; ++seed) {
        Random r{std::uint64_t(seed)};
        // Shape cycles with the seed over the five shapes, so 1500 seeds give 300 polylines of
        // each.
        const Shape shape = Shape(seed % kShapes);
        // Images are 1300x700 for kLong and every 13th seed, and 160x120 otherwise.
        const bool big = shape == kLong || seed % 13 == 0;
        const int w = big ? 1300 : 160, h = big ? 700 : 120;
        const std::vector<QPoint> points = makePolyline(shape, r, w, h);
        // No clip, a clip that cuts through, and a shifted painter.
        const QRect clip = seed % 3 == 1 ? QRect(w / 5, h / 4, w / 2, h / 2) : QRect();
        const QPoint shift = seed % 3 == 2 ? QPoint(-3, 2) : QPoint();
        // Every fifth seed uses a width-1 pen and the rest width 0; seed parity alternates the two
        // image formats.
        const QPen pen = chartPen(QColor(30 + seed % 200, 0, 255 - seed % 200), seed % 5 == 0 ? 1 : 0);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " shape " << shape << " points " << points.size());

        QImage expected(w, h, formats[seed % 2]), actual(w, h, formats[seed % 2]);
        expected.fill(Qt::white);
        actual.fill(Qt::white);
        auto setUp = [&](QPainter& p) {
            p.translate(shift);
            if (!clip.isNull())
                p.setClipRect(clip);
            p.setPen(pen);
        };
        // The points are in the shifted painter's coordinates.
        std::vector<QPoint> logical;
        for (const QPoint& q : points)
            logical.push_back(q - shift);
        {
            QPainter p(&expected);
            setUp(p);
            p.drawPolyline(logical.data(), int(logical.size()));
        }
        {
            QPainter p(&actual);
            setUp(p);
            // The writer must accept this painter, the pen and the polyline; if it refused any of
            // them, this seed would fail instead of comparing nothing.
            const std::optional<PixelWriter> writer = PixelWriter::forPainter(p);
            ASSERT_TRUE(writer.has_value());
            ASSERT_TRUE(PixelWriter::plainPen(p.pen()));
            ASSERT_TRUE(writer->polyline(logical.data(), int(logical.size()), PixelWriter::colourOf(p.pen())));
        }
        // Counts every pixel that differs and keeps the first for the failure message.
        int differing = 0;
        QPoint first;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (expected.pixel(x, y) != actual.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y();
        ++compared;
    }
    EXPECT_EQ(compared, 1500);
}

TEST(PixelWriter, FilledRectanglesAreClippedLikeThePainters)
{
    QImage expected(200, 100, QImage::Format_RGB32), actual(200, 100, QImage::Format_RGB32);
    expected.fill(Qt::white);
    actual.fill(Qt::white);
    // The rectangles are a one-pixel column, ones reaching past the top, bottom or right of the
    // image, and one of zero width.
    const QRect rects[] = {{10, 10, 1, 50}, {150, -20, 3, 200}, {-5, 90, 400, 30}, {60, 40, 0, 10}};
    const QRect clip(0, 5, 180, 90);
    {
        QPainter p(&expected);
        // The writer must apply the same translation and clip as the painter for the two images to
        // be equal.
        p.translate(4, -2);
        p.setClipRect(clip);
        for (const QRect& r : rects)
            p.fillRect(r, QColor(0, 128, 0));
    }
    {
        QPainter p(&actual);
        p.translate(4, -2);
        p.setClipRect(clip);
        const std::optional<PixelWriter> writer = PixelWriter::forPainter(p);
        ASSERT_TRUE(writer.has_value());
        writer->fillRects(rects, 4, QColor(0, 128, 0).rgb());
    }
    EXPECT_EQ(expected, actual);
}

TEST(PixelWriter, RefusesWhatAPlainStoreWouldGetWrong)
{
    // Painter states under which the painter's pixels are not plain stores.
    const struct {
        const char* what;
        void (*apply)(QPainter&);
    } states[] = {
        {"antialiasing", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }},
        {"half-pixel shift", [](QPainter& p) { p.translate(0.5, 0); }},
        {"opacity", [](QPainter& p) { p.setOpacity(0.5); }},
        {"composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Xor); }},
        {"two-rectangle clip",
         [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 10, 10) + QRegion(20, 20, 10, 10)); }},
    };
    for (const auto& s : states) {
        QImage image(50, 50, QImage::Format_RGB32);
        QPainter p(&image);
        s.apply(p);
        EXPECT_FALSE(PixelWriter::forPainter(p).has_value()) << s.what;
    }
    // These formats must be refused, unlike the RGB32 and premultiplied ARGB32 images the polyline
    // test accepts.
    for (const QImage::Format format : {QImage::Format_RGB16, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        QImage image(50, 50, format);
        QPainter p(&image);
        EXPECT_FALSE(PixelWriter::forPainter(p).has_value()) << "format " << format;
    }
    {
        // A QPicture records drawing commands and holds no pixels for the writer to store into.
        QPicture picture;  // recorded, not rasterised
        QPainter p(&picture);
        EXPECT_FALSE(PixelWriter::forPainter(p).has_value()) << "picture";
    }

    // Only solid, opaque pens of width 0 or 1 count as plain; a wider, dashed or half-transparent
    // pen must go through the painter.
    QPen dashed = chartPen(Qt::red, 0);
    dashed.setStyle(Qt::DashLine);
    QPen translucent = chartPen(QColor(255, 0, 0, 128), 0);
    EXPECT_TRUE(PixelWriter::plainPen(chartPen(Qt::red, 0)));
    EXPECT_TRUE(PixelWriter::plainPen(chartPen(Qt::red, 1)));
    EXPECT_FALSE(PixelWriter::plainPen(chartPen(Qt::red, 2)));
    EXPECT_FALSE(PixelWriter::plainPen(dashed));
    EXPECT_FALSE(PixelWriter::plainPen(translucent));
}

TEST(PixelWriter, LeavesPolylinesThatLeaveTheImageToThePainter)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    QPainter p(&image);
    const std::optional<PixelWriter> writer = PixelWriter::forPainter(p);
    ASSERT_TRUE(writer.has_value());
    // The last point, at x 45, lies outside the 40-pixel-wide image.
    const QPoint outside[] = {{5, 5}, {20, 12}, {45, 12}};
    // The writer returns false and must not have drawn even the segments inside the image, so the
    // caller can hand the whole polyline to the painter without drawing any part twice.
    EXPECT_FALSE(writer->polyline(outside, 3, 0xFF0000));
    p.end();
    // Compared with the copy taken before the painter began, so any stray store shows.
    EXPECT_EQ(image, before);
}
