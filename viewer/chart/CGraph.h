#pragma once
// Base of the strip chart: the layout of the plot inside the chart rectangle,
// the drawing surface (a QPainter on a widget, an image or a printer, with an
// optional off-screen buffer), the aligned text routine, the frame and the
// value ranges. CRealTimeGraph adds the time base, the data and the curves.
//
// Drawing happens between BeginDraw and EndDraw; outside that pair the
// drawing operations do nothing. Lines are drawn as the chart's canvas
// defines them: cosmetic pens for width 0, no antialiasing, and the end point
// of a line (and the last point of a polyline) not drawn.

#include "viewer/chart/GraphMath.h"
#include "viewer/chart/GraphTypes.h"
#include "viewer/chart/PixelWriter.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStaticText>

#include <optional>
#include <vector>

// One text as the chart drew it: its rectangle on the device and its text.
struct DrawnText {
    QRect rect;
    QString text;
};

class CGraph {
public:
    CGraph();
    virtual ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    // The five overridable operations, in this slot order.
    virtual bool SetRange(double xMin, double yMin, double xMax, double yMax) = 0;
    virtual void DrawXAxis();
    virtual void DrawYAxis();
    virtual void DrawGrid();
    virtual void DrawLegendEntry(int index);

    // Computes the plot rectangle and the units per pixel for this chart rectangle.
    void Layout(const GraphRect& rect);
    void Layout(const QRect& rect) { Layout(GraphRect::fromQRect(rect)); }

    // Printing: PrintScale from the page against the device size, then Layout.
    void BeginPrint(QPainter& device, const GraphRect& rect);
    // Starts one repaint on the painter's device and fills the chart rectangle.
    void BeginDraw(QPainter& device);
    // Ends the repaint: copies the off-screen buffer, or ends a print pass.
    void EndDraw(QPainter& device);

    void DrawBorder(GraphColour colour, int width);
    void DrawXTitle(const QString& text, bool below);
    // The frame of the plot rectangle, then DrawXAxis.
    void DrawFrame();

    void DrawText(int x, int y, double angle, const QString& text);
    void SetTextAlignment(int h, int v);
    static void FormatLabel(int precision, QString& text, float value);

    void SetBackgroundColour(GraphColour colour) { BackgroundColour = colour; }
    void SetDoubleBuffer(bool flag) { DoubleBuffer = flag; }

    // Draw every point and every tick one by one instead of the per-column
    // reduction. The picture is the same; this is the slow reference path.
    void SetDrawEveryPoint(bool flag) { DrawEveryPoint = flag; }

    // Every text drawn from now on is also appended here (null: none is
    // kept), so a reader can check that no text covers another or leaves the
    // page.
    void SetTextLog(std::vector<DrawnText>* log) { textLog_ = log; }

    const graphmath::Layout& GetLayout() const { return layout_; }
    const GraphRect& PlotRect() const { return layout_.plot; }
    const GraphRect& ChartRect() const { return layout_.chart; }
    int BaseSize() const { return layout_.baseSize; }

    // Mapping of data to pixels; y is clamped into the plot rectangle.
    int MapX(double t) const
    {
        double d = (t - XMin) / XUnitsPerPixel;
        if (d != d)  // NaN: an empty x range or a plot without width
            d = 0.0;
        return graphmath::truncToInt(layout_.plot.left + d);
    }
    int MapY(double v) const
    {
        double d = (v - YMin) / YUnitsPerPixel;
        if (d != d)
            d = 0.0;
        const int y = graphmath::truncToInt(layout_.plot.bottom - d);
        const int top = layout_.plot.top < layout_.plot.bottom ? layout_.plot.top : layout_.plot.bottom;
        return y < top ? top : y > layout_.plot.bottom ? layout_.plot.bottom : y;
    }

    // Value ranges (x in milliseconds), units per pixel from the last Layout.
    double XMin = 0.0;
    double XMax = 0.0;
    double YMin = 0.0;
    double YMax = 0.0;
    double XUnitsPerPixel = 0.0;
    double YUnitsPerPixel = 0.0;

    bool DoubleBuffer = true;
    bool Printing = false;
    int PrintScale = 8;
    GraphColour BackgroundColour = 0xFFFFFF;
    GraphColour GridColour = 0xC0C0C0;
    GraphColour AxisColour = 0x000000;
    GraphColour AxisTextColour = 0xFF0000;
    GraphColour TitleColour = 0x0000FF;
    int HAlign = 0;
    int VAlign = 0;
    int ValuePrecision = 1;
    int ScaleTicks = 50;
    int GridRows = 10;
    bool DrawEveryPoint = false;

protected:
    // The painter of the current repaint, null outside BeginDraw/EndDraw.
    QPainter* Canvas() const { return dc_; }
    // Selects the font of a text element: pixel size max(10, BaseSize / divisor).
    void SelectFont(int divisor, int weight, GraphColour textColour);
    // The same with the pixel size given, for a text that must be made
    // smaller to fit beside others.
    void SelectFontSize(int pixelSize, int weight, GraphColour textColour);
    // The font of a text element of this pixel size and weight.
    static QFont ElementFont(int pixelSize, int weight);
    // Width and height of a text in the selected font.
    QSize TextExtent(const QString& text);
    // How far right of the plot the value scales reach for labels of this
    // pixel size; Layout moves the plot's right edge in when the chart has
    // not that much room. None in the base chart.
    virtual int ScalesExtent(int labelPixelSize);
    // Where the axis title was drawn in this repaint (empty: not drawn).
    QRect TitleRect() const { return titleRect_; }
    // A pen of style 0 solid, 1 dashed, 2 dotted; width 0 is cosmetic.
    static QPen MakePen(int style, int width, GraphColour colour);
    void Line(int x1, int y1, int x2, int y2);

    // Stores pixels straight into the image being painted where that gives
    // the painter's pixels (see PixelWriter); null on other devices, while
    // printing, and on the every-point reference path.
    const PixelWriter* Direct() const { return direct_ ? &*direct_ : nullptr; }

    // Lines with one pen handed to the painter in groups: the same pixels as
    // one call per line, without the per-call cost. No allocation. With a
    // writer, the lines it can store go straight into the image.
    class LineBatch {
    public:
        explicit LineBatch(QPainter* dc, const PixelWriter* direct = nullptr) : dc_(dc), direct_(direct) {}
        ~LineBatch() { Flush(); }
        void Add(int x1, int y1, int x2, int y2)
        {
            lines_[n_++] = QLine(x1, y1, x2, y2);
            if (n_ == kSize)
                Flush();
        }
        void Flush()
        {
            if (n_ > 0 && !(direct_ && direct_->lines(lines_, n_, dc_->pen())))
                dc_->drawLines(lines_, n_);
            n_ = 0;
        }

    private:
        static constexpr int kSize = 128;
        QPainter* dc_;
        const PixelWriter* direct_;
        QLine lines_[kSize];
        int n_ = 0;
    };

    graphmath::Layout layout_;

private:
    // Laid-out texts of recent repaints (labels repeat from one repaint to the
    // next); screen and image only, a printer lays out its own.
    struct CachedText {
        QString text;
        int pixelSize = 0;
        int weight = 0;
        int width = 0;
        int height = 0;
        int ascent = 0;
        QStaticText layout;
    };
    const CachedText& LaidOut(const QString& text);
    std::vector<CachedText> texts_;
    int fontPixelSize_ = 0;
    int fontWeight_ = 0;
    std::vector<DrawnText>* textLog_ = nullptr;
    QRect titleRect_;

    QPainter* dc_ = nullptr;
    std::optional<PixelWriter> direct_;
    QPainter bufferPainter_;
    QImage buffer_;           // kept between repaints of the same size
    QPoint bufferOrigin_;     // device position of the buffer's first pixel
    QRect bufferCopy_;        // the part of the buffer copied to the device
    bool usingBuffer_ = false;
};
