#include "viewer/chart/CGraph.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using graphmath::truncToInt;

CGraph::CGraph() = default;

CGraph::~CGraph()
{
    if (bufferPainter_.isActive())
        bufferPainter_.end();
}

// The base chart has no axes, grid or legend of its own; CRealTimeGraph
// supplies the time axis and the time grid.
void CGraph::DrawXAxis() {}
void CGraph::DrawYAxis() {}
void CGraph::DrawGrid() {}
void CGraph::DrawLegendEntry(int) {}

int CGraph::ScalesExtent(int)
{
    return 0;
}

void CGraph::Layout(const GraphRect& rect)
{
    layout_ = graphmath::computeLayout(rect);
    // The value scales stay inside the chart, clear of its outline: where
    // their labels need more room than the right margin has, the plot
    // gives it up (smaller labels would follow from a smaller plot, so one
    // step is enough).
    const int need = ScalesExtent(graphmath::fontPixelSize(layout_.baseSize, 25)) + 2;
    if (layout_.plot.width() > 0 && layout_.plot.right + need > layout_.chart.right) {
        layout_.plot.right = std::max(layout_.plot.left + 1, layout_.chart.right - need);
        layout_.baseSize = std::min(layout_.plot.width(), layout_.plot.height());
    }
    XUnitsPerPixel = (XMax - XMin) / layout_.plot.width();
    YUnitsPerPixel = (YMax - YMin) / layout_.plot.height();
}

void CGraph::BeginPrint(QPainter& device, const GraphRect& rect)
{
    const QPaintDevice* pd = device.device();
    const int resolutions = pd ? pd->width() + pd->height() : 0;
    const int extent = std::abs(rect.right - rect.left) + std::abs(rect.bottom - rect.top);
    if (resolutions > 0)
        PrintScale = extent / resolutions;
    Printing = true;
    Layout(rect);
}

void CGraph::BeginDraw(QPainter& device)
{
    device.save();
    QPaintDevice* pd = device.device();
    const QRect deviceRect = pd ? QRect(0, 0, pd->width(), pd->height()) : QRect();
    // The clip box is the area being repainted (a widget's update region).
    QRect clip = device.hasClipping() ? device.clipBoundingRect().toAlignedRect() : deviceRect;
    usingBuffer_ = false;
    titleRect_ = QRect();
    if (!Printing && DoubleBuffer && !clip.isEmpty()) {
        // The buffer always holds the whole picture and only the part asked
        // for is copied. Qt clips lines at a clip's edge with a slightly
        // different raster, and starts a dotted line's pattern afresh there,
        // so a picture drawn only around the exposed part would differ from
        // the full one inside it; drawn whole, a partial repaint shows
        // exactly the pixels of a full one.
        const QRect area = deviceRect.isEmpty() ? clip : deviceRect;
        const QRect chart = layout_.chart.toQRect();
        // Opaque buffer when the chart fills it, so copying it is a plain blit.
        const QImage::Format format = chart.contains(area) ? QImage::Format_RGB32
                                                           : QImage::Format_ARGB32_Premultiplied;
        const qreal dpr = pd ? pd->devicePixelRatio() : 1.0;
        const QSize size = (QSizeF(area.size()) * dpr).toSize();
        if (buffer_.size() != size || buffer_.format() != format)
            buffer_ = QImage(size, format);
        if (!buffer_.isNull()) {
            buffer_.setDevicePixelRatio(dpr);
            if (format != QImage::Format_RGB32)
                buffer_.fill(Qt::transparent);
            bufferPainter_.begin(&buffer_);
            bufferPainter_.translate(-area.topLeft());
            bufferPainter_.setClipRect(area);
            bufferOrigin_ = area.topLeft();
            bufferCopy_ = clip & area;
            dc_ = &bufferPainter_;
            usingBuffer_ = true;
        }
    }
    if (!usingBuffer_) {
        dc_ = &device;
        // Always a clip: Qt's raster engine strokes long polylines far more
        // slowly into an image that has none, for the same pixels.
        if (!device.hasClipping())
            device.setClipRect(deviceRect.isEmpty() ? layout_.chart.toQRect() : deviceRect);
    }
    dc_->setRenderHint(QPainter::Antialiasing, false);
    dc_->setBackgroundMode(Qt::TransparentMode);
    direct_.reset();
    if (!DrawEveryPoint && !Printing)
        direct_ = PixelWriter::forPainter(*dc_);

    // Fill and outline of the chart rectangle: background brush, 1-pixel black
    // outline on its first and last rows and columns.
    const GraphRect& r = layout_.chart;
    if (r.width() > 0 && r.height() > 0) {
        dc_->fillRect(r.toQRect(), toQColor(BackgroundColour));
        dc_->setPen(MakePen(0, 0, 0x000000));
        dc_->setBrush(Qt::NoBrush);
        dc_->drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    }
}

void CGraph::EndDraw(QPainter& device)
{
    if (usingBuffer_) {
        bufferPainter_.end();
        // Only the area asked for; the margin stays in the buffer.
        const qreal dpr = buffer_.devicePixelRatio();
        const QRectF source(QPointF(bufferCopy_.topLeft() - bufferOrigin_) * dpr, QSizeF(bufferCopy_.size()) * dpr);
        device.drawImage(QPointF(bufferCopy_.topLeft()), buffer_, source);
        usingBuffer_ = false;
    } else {
        Printing = false;
    }
    dc_ = nullptr;
    direct_.reset();
    device.restore();
}

QPen CGraph::MakePen(int style, int width, GraphColour colour)
{
    QPen pen(toQColor(colour));
    pen.setWidth(std::max(0, width));
    pen.setCosmetic(width <= 0);
    pen.setStyle(style == 1 ? Qt::DashLine : style == 2 ? Qt::DotLine : Qt::SolidLine);
    // The end point of a line is not part of it.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void CGraph::Line(int x1, int y1, int x2, int y2)
{
    dc_->drawLine(x1, y1, x2, y2);
}

QFont CGraph::ElementFont(int pixelSize, int weight)
{
    // The face is asked for by name; where it is not installed the system's
    // default sans face stands in.
    QFont font(QStringLiteral("Ariel"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void CGraph::SelectFont(int divisor, int weight, GraphColour textColour)
{
    SelectFontSize(graphmath::fontPixelSize(layout_.baseSize, divisor), weight, textColour);
}

void CGraph::SelectFontSize(int pixelSize, int weight, GraphColour textColour)
{
    fontPixelSize_ = std::max(1, pixelSize);
    fontWeight_ = weight;
    dc_->setFont(ElementFont(fontPixelSize_, weight));
    dc_->setPen(toQColor(textColour));
}

QSize CGraph::TextExtent(const QString& text)
{
    if (!dc_)
        return {};
    if (!Printing) {
        const CachedText& t = LaidOut(text);
        return {t.width, t.height};
    }
    const QFontMetrics fm = dc_->fontMetrics();
    return {fm.horizontalAdvance(text), fm.height()};
}

void CGraph::SetTextAlignment(int h, int v)
{
    HAlign = h;
    VAlign = v;
}

const CGraph::CachedText& CGraph::LaidOut(const QString& text)
{
    for (const CachedText& t : texts_)
        if (t.pixelSize == fontPixelSize_ && t.weight == fontWeight_ && t.text == text)
            return t;
    if (texts_.size() >= 256)
        texts_.clear();
    const QFontMetrics fm = dc_->fontMetrics();
    CachedText t;
    t.text = text;
    t.pixelSize = fontPixelSize_;
    t.weight = fontWeight_;
    t.width = fm.horizontalAdvance(text);
    t.height = fm.height();
    t.ascent = fm.ascent();
    t.layout.setText(text);
    t.layout.setTextFormat(Qt::PlainText);
    t.layout.prepare(QTransform(), dc_->font());
    texts_.push_back(std::move(t));
    return texts_.back();
}

void CGraph::DrawText(int x, int y, double angle, const QString& text)
{
    if (!dc_)
        return;
    if (angle == 0.0 && !Printing) {
        const CachedText& t = LaidOut(text);
        const QPoint o = graphmath::textOrigin(x, y, angle, t.width, t.height, HAlign, VAlign);
        dc_->drawStaticText(o, t.layout);
        if (textLog_)
            textLog_->push_back({QRect(o, QSize(t.width, t.height)), text});
        return;
    }
    const QFontMetrics fm = dc_->fontMetrics();
    const QPoint o = graphmath::textOrigin(x, y, angle, fm.horizontalAdvance(text), fm.height(), HAlign, VAlign);
    if (textLog_) {
        // Turned about its origin, as it is drawn.
        const QRect unrotated(QPoint(0, 0), QSize(fm.horizontalAdvance(text), fm.height()));
        textLog_->push_back({QTransform().translate(o.x(), o.y()).rotate(-angle).mapRect(unrotated), text});
    }
    dc_->save();
    dc_->translate(o);
    dc_->rotate(-angle);  // angles count counter-clockwise, y grows downwards
    dc_->drawText(QPoint(0, fm.ascent()), text);
    dc_->restore();
}

void CGraph::FormatLabel(int precision, QString& text, float value)
{
    text = graphmath::formatLabel(precision, value);
}

void CGraph::DrawBorder(GraphColour colour, int width)
{
    if (!dc_)
        return;
    const int inset = Printing ? 5 * PrintScale : 5;
    const GraphRect& r = layout_.chart;
    QPen pen = MakePen(0, width, colour);
    pen.setJoinStyle(Qt::MiterJoin);
    dc_->setPen(pen);
    dc_->setBrush(Qt::NoBrush);
    const QPoint corners[5] = {{r.left + inset, r.top + inset}, {r.right - inset, r.top + inset},
                               {r.right - inset, r.bottom - inset}, {r.left + inset, r.bottom - inset},
                               {r.left + inset, r.top + inset}};
    dc_->drawPolyline(corners, 5);
}

void CGraph::DrawXTitle(const QString& text, bool below)
{
    if (!dc_)
        return;
    SelectFont(20, 700, TitleColour);
    SetTextAlignment(1, 1);
    const GraphRect& p = layout_.plot;
    const GraphRect& r = layout_.chart;
    const int x = (p.left + p.right) / 2;
    const int y = below ? r.bottom - (r.bottom - p.bottom) / 3 : (r.top + p.top) / 2;
    DrawText(x, y, 0.0, text);
    const QSize size = TextExtent(text);
    titleRect_ = QRect(graphmath::textOrigin(x, y, 0.0, size.width(), size.height(), 1, 1), size);
}

void CGraph::DrawFrame()
{
    if (!dc_)
        return;
    const GraphRect& p = layout_.plot;
    dc_->setPen(MakePen(0, 0, AxisColour));
    const QPoint frame[5] = {{p.left, p.top}, {p.left, p.bottom}, {p.right, p.bottom},
                             {p.right, p.top}, {p.left, p.top}};
    dc_->drawPolyline(frame, 5);
    DrawXAxis();
}
