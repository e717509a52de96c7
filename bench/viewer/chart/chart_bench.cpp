// Cost of the strip chart per reading and per repaint.
//
// Scene: a 1200 x 600 chart drawn into a QImage (ARGB32 premultiplied), the
// plot view's three curves on the common 0..300 scale, a full live window
// (the history ring has wrapped), title, frame, time axis, read-outs, scales,
// grid, curves and the cursor at the right edge, in the plot view's order.
// Window lengths of 61, 1801, 14401, 86401 and 345601 points (2 s, 2 s, 1 s,
// 1 s, 1 s).
//
//   Repaint/N             one repaint, drawn straight into the image; its
//                         counter median_us is the median of the single
//                         repaints' wall times (how the peer scene of
//                         scripts/bench-vs-peers.sh reports its figures)
//   RepaintBuffered/N     the same through the off-screen buffer (the widget's way)
//   RepaintEveryPoint/N   the literal path: every tick and every sample sent to the painter
//   Reading/N             one reading: 3 x SetCurveValue, AddTimeStamp, the read-outs
//   ReadingAndRepaint/N   both, as after each reading on screen
#include "viewer/chart/CRealTimeGraph.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int kWidth = 1200;
const int kHeight = 600;

struct Window {
    int interval;
    int intervals;
};

Window windowFor(std::int64_t points)
{
    return points <= 1801 ? Window{2, int(points - 1)} : Window{1, int(points - 1)};
}

// A slow sine per curve plus noise of +-2.5 % of the scale, as a pure function
// of the reading number so every run draws the same picture.
double sample(std::uint64_t k, int curve, int points)
{
    std::uint64_t x = k * 3 + std::uint64_t(curve) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double noise = (double(x >> 11) / double(1ull << 53) - 0.5) * 5.0;
    return 3.0 * (70 - 20 * curve + 12 * std::sin(4 * M_PI * double(k) / (points - 1) + curve) + noise);
}

class Scene {
public:
    explicit Scene(std::int64_t points) : points_(int(points)), image_(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied)
    {
        const Window w = windowFor(points);
        chart_.SetTimeBase(w.interval, w.intervals);
        chart_.SetRange(0, 0, 100, 300);
        chart_.SetDoubleBuffer(false);
        chart_.SetBackgroundColour(0xFFFFFF);
        chart_.InitialSetting(0, 6, true);
        chart_.NotReady = false;
        chart_.Layout(GraphRect{0, 0, kWidth, kHeight});
        chart_.AddCurve(0x0000FF, 0, 300, "Oxygen Concentration", "0 - 500 µM", "µM", 0, 300, 0, 0);
        chart_.AddCurve(0x00FF00, 0, 300, "Oxygen Saturation", "0 - 120 %", "%", 0, 300, 0, 0);
        chart_.AddCurve(0xFF0000, 0, 300, "Temperature", "0 - 30°C", "°C", 0, 30, 0, 0);
        // A full window on a ring that has wrapped: every sample slot in use.
        const std::uint64_t readings = std::uint64_t(chart_.Capacity) + std::uint64_t(points) / 2;
        for (std::uint64_t i = 0; i < readings; ++i)
            reading();
    }

    void reading()
    {
        for (int c = 0; c < 3; ++c)
            chart_.SetCurveValue(c, sample(k_, c, points_));
        ++k_;
        chart_.AddTimeStamp(chart_.ElapsedSeconds * 1000u);
        chart_.SetReadoutTime(chart_.ElapsedSeconds * 1000u, false);
        std::uint32_t ms = 0;
        chart_.GetCursorSample(ms);
        chart_.SetReadoutTime(ms, true);
        if (chart_.CursorIndex < chart_.WindowIntervals)
            ++chart_.CursorIndex;
    }

    void repaint()
    {
        QPainter painter(&image_);
        chart_.BeginDraw(painter);
        chart_.Layout(GraphRect{0, 0, kWidth, kHeight});
        chart_.DrawXTitle("Time", true);
        chart_.DrawFrame();
        chart_.DrawCurveScales();
        chart_.DrawGrid();
        chart_.DrawCurves();
        chart_.EndDraw(painter);
    }

    CRealTimeGraph& chart() { return chart_; }
    const QImage& image() const { return image_; }

private:
    CRealTimeGraph chart_;
    int points_;
    std::uint64_t k_ = 0;
    QImage image_;
};

void run(benchmark::State& state, bool buffered, bool everyPoint, bool withReading, bool withRepaint)
{
    Scene scene(state.range(0));
    scene.chart().SetDoubleBuffer(buffered);
    scene.chart().SetDrawEveryPoint(everyPoint);
    if (withRepaint) {
        scene.repaint();  // warm-up: glyph caches
        if (const QByteArray dir = qgetenv("CHART_BENCH_PNG_DIR"); !dir.isEmpty())
            scene.image().save(QString("%1/chart-%2.png").arg(QString::fromLocal8Bit(dir)).arg(state.range(0)));
    }
    // Wall time of every single repaint, for a median that a few slices
    // lost to other processes on a shared machine do not move.
    std::vector<double> single;
    single.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (withReading)
            scene.reading();
        if (withRepaint)
            scene.repaint();
        benchmark::ClobberMemory();
        if (single.size() < single.capacity())
            single.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (!single.empty()) {
        std::nth_element(single.begin(), single.begin() + std::ptrdiff_t(single.size() / 2), single.end());
        state.counters["median_us"] = single[single.size() / 2];
    }
}

void Repaint(benchmark::State& s) { run(s, false, false, false, true); }
void RepaintBuffered(benchmark::State& s) { run(s, true, false, false, true); }
void RepaintEveryPoint(benchmark::State& s) { run(s, false, true, false, true); }
void Reading(benchmark::State& s) { run(s, false, false, true, false); }
void ReadingAndRepaint(benchmark::State& s) { run(s, false, false, true, true); }

void windows(benchmark::internal::Benchmark* b)
{
    for (int n : {61, 1801, 14401, 86401, 345601})
        b->Arg(n);
    // On a shared machine the fastest of several runs is the steadiest figure.
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace

BENCHMARK(Repaint)->Apply(windows)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintBuffered)->Apply(windows)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintEveryPoint)->Apply(windows)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reading)->Apply(windows)->Unit(benchmark::kNanosecond);
BENCHMARK(ReadingAndRepaint)->Apply(windows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
