#pragma once
// The chart of a recording under review, drawn with the strip chart's
// engine: its layout, frame, fonts, text and fast lines. What differs from
// the live chart is the data (columns of summaries from the log index
// instead of a ring of samples) and the time axis, which is the local clock
// time of the readings, with the date below the first label of each day
// when the view spans midnight. x is milliseconds since the epoch.

#include "viewer/chart/CGraph.h"
#include "viewer/review/LogIndex.h"
#include "viewer/review/ReviewCurve.h"

#include <optional>
#include <utility>
#include <vector>

namespace kel::review {

class CReviewGraph : public CGraph {
public:
    // One sensor's columns; a second sensor overlaid is drawn paler.
    struct Trace {
        const std::vector<Column>* columns = nullptr;
        qint64 gapMs = 3000;
        bool pale = false;
    };

    CReviewGraph();

    bool SetRange(double xMin, double yMin, double xMax, double yMax) override;
    void DrawXAxis() override;
    void DrawGrid() override;

    void SetCurves(std::vector<ReviewCurve> curves)
    {
        curves_ = std::move(curves);
        extentPixelSize_ = -1;
    }
    const std::vector<ReviewCurve>& Curves() const { return curves_; }

    // The whole picture: frame, time axis, grid, scales, the traces, the
    // selected band, the cursor and the read-outs.
    void Draw(QPainter& device, const std::vector<Trace>& traces, std::optional<qint64> cursorMs,
              std::optional<std::pair<qint64, qint64>> selection, const QString& title);

    // Pixel column of an instant and back.
    int XOf(qint64 ms) const { return MapX(double(ms)); }
    qint64 MsAt(int x) const { return qint64(XMin + (x - layout_.plot.left) * XUnitsPerPixel); }

    // The spacing of the time labels for this many ms per pixel.
    static qint64 LabelStepMs(double msPerPixel);

protected:
    // How far right of the plot the scales' labels and units reach: a fourth
    // scale (the compensated oxygen's) takes the room it needs from the plot.
    int ScalesExtent(int labelPixelSize) override;

private:
    void DrawScales();
    // Lays out the shown curves' label columns right of `plotRight` (their
    // left edges into `lefts` when given); returns how far right of it the
    // last one ends.
    int ScaleColumns(int labelPixelSize, int plotRight, std::vector<int>* lefts) const;
    void DrawTrace(const Trace& trace);
    void DrawReadouts(std::optional<qint64> cursorMs);
    int MapValue(const ReviewCurve& curve, float value) const;

    std::vector<ReviewCurve> curves_;
    // The last extent measured, for this label size and right margin.
    int extentPixelSize_ = -1;
    int extentRightUnit_ = -1;
    int extent_ = 0;
    std::vector<int> scaleLefts_;  // the columns as last drawn
};

// "12:34:56", "12:34" or "2026-12-13" as the label step asks.
QString clockLabel(qint64 ms, qint64 stepMs);
// "1 d 02:03:04", "02:03:04", "3.250 s"
QString spanText(qint64 ms);

}  // namespace kel::review
