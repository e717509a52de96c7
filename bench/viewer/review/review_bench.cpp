// Cost of reviewing a recording, on a log of one reading a second.
//
// The log is $KEL_REVIEW_LOG when set (scripts/measure-review.sh writes a
// month and a year), else a week written to a temporary folder at start.
//
//   RecordLines         the hot path of reading: the lines of the log's first
//                       64 MB read one by one as records (no index); MB/s
//   IndexWhole/water    the same with the water set: the compensated oxygen
//                       worked out for every reading (water = 1)
//   FirstPicture        the review view opens the log (reading its first
//                       slice) and draws its first picture, 1200 x 600
//   FirstSlice          the index alone: open and read the first slice
//   IndexWhole          open and read the whole log; counters: records, MB/s,
//                       the summaries' MB, resident MB and its peak; its CPU
//                       time is the process's (the reader's worker included)
//   Columns/S           the columns of a 1200-pixel view spanning S seconds,
//                       in the middle of the log (whole log: S = 0); at
//                       10 h a leaf of readings spans about a column
//   Repaint/S           one repaint of the 1200 x 600 chart (900 columns of
//                       plot) showing S seconds; at 25000 s a leaf of
//                       readings spans about a column, the most readings read
//                       (columns and drawing), the view standing still
//   RepaintPanned/S     the same, the view panned by a tenth each time (as
//                       when dragging: every repaint has new columns)
#include "viewer/review/CReviewView.h"
#include "viewer/review/LogIndex.h"
#include "viewer/review/RecordLine.h"
#include "bench/viewer/review/ReviewLogWriter.h"
#include "bench/support/OffscreenBenchmarkMain.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using kel::review::Column;
using kel::review::LogIndex;

namespace {

constexpr int kViewWidth = 1200;

// Resident and peak resident memory of this process, MB.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

const QString& logPath()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (path.isEmpty()) {
        if (const char* env = std::getenv("KEL_REVIEW_LOG")) {
            path = QString::fromLocal8Bit(env);
        } else {
            dir = std::make_unique<QTemporaryDir>();
            path = dir->filePath(QStringLiteral("week.kel"));
            if (!reviewbench::writeReviewLog(QFile::encodeName(path).constData(), 7))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
    return path;
}

// First, while it is the only index in memory: its resident figures are its own.
void IndexWhole(benchmark::State& state)
{
    qint64 records = 0, bytes = 0;
    size_t kept = 0;
    for (auto _ : state) {
        LogIndex index;
        if (state.range(0) != 0)
            index.setWater(kel::science::WaterConditions{35.0, 0.0, 200.0});
        index.open({logPath()});
        index.indexAll();
        records = index.records();
        bytes = QFile(logPath()).size();
        kept = index.bytes();
    }
    state.counters["records"] = double(records);
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["index_MB"] = double(kept) / 1e6;
    state.counters["rss_MB"] = statusMb("VmRSS:");
    state.counters["peak_rss_MB"] = statusMb("VmHWM:");
}
BENCHMARK(IndexWhole)->ArgName("water")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->MeasureProcessCPUTime()->UseRealTime();

void RecordLines(benchmark::State& state)
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot read the log");
        return;
    }
    const QByteArray bytes = file.read(64 << 20);
    qint64 records = 0;
    for (auto _ : state) {
        kel::review::RecordLine reader;
        kel::review::Sample sample;
        QByteArrayView model, serial;
        records = 0;
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype end = bytes.indexOf('\n', at);
            end = end < 0 ? bytes.size() : end + 1;
            records += reader.read(QByteArrayView(bytes).sliced(at, end - at), sample, model, serial)
                       == kel::review::RecordLine::Record;
            at = end;
        }
        benchmark::DoNotOptimize(sample);
    }
    state.counters["MB_per_s"] =
        benchmark::Counter(double(bytes.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_record"] = benchmark::Counter(
        double(records) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RecordLines)->Unit(benchmark::kMillisecond);

const QSize kChart(1200, 600);

std::vector<kel::review::ReviewCurve> liveCurves()
{
    return {{0, QStringLiteral("Oxygen Concentration"), 0x0000FF, QStringLiteral("µM"), 0, 300, 1.0, true},
            {1, QStringLiteral("Oxygen Saturation"), 0x00FF00, QStringLiteral("%"), 0, 300, 1.0, true},
            {2, QStringLiteral("Temperature"), 0xFF0000, QStringLiteral("°C"), 0, 30, 1.0, true}};
}

void render(kel::review::CReviewPlot* plot, QImage& image)
{
    QPainter painter(&image);
    plot->Render(painter, image.rect(), false);
}

void FirstPicture(benchmark::State& state)
{
    QImage image(kChart, QImage::Format_RGB32);
    for (auto _ : state) {
        kel::review::CReviewView view;
        view.resize(kChart.width(), kChart.height() + 200);
        view.SetCurves(liveCurves());
        view.Open({logPath()});
        render(view.Plot(), image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(FirstPicture)->Unit(benchmark::kMillisecond);

kel::review::CReviewView& wholeView()
{
    static std::unique_ptr<kel::review::CReviewView> view;
    if (!view) {
        view = std::make_unique<kel::review::CReviewView>();
        view->resize(kChart.width(), kChart.height() + 200);
        view->SetCurves(liveCurves());
        view->Open({logPath()});
        view->ReadAll();
        view->Plot()->resize(kChart);
    }
    return *view;
}

void Repaint(benchmark::State& state)
{
    kel::review::CReviewPlot* plot = wholeView().Plot();
    const auto extent = *plot->Extent();
    const qint64 span = state.range(0) > 0 ? state.range(0) * 1000 : extent.second - extent.first;
    const qint64 from = state.range(0) > 0 ? extent.first + (extent.second - extent.first) / 2 : extent.first;
    plot->SetView(from, from + span);
    QImage image(kChart, QImage::Format_RGB32);
    const bool pan = state.range(1) != 0;
    for (auto _ : state) {
        if (pan)
            plot->PanBy(plot->ViewTo() > extent.second - span / 5 ? -0.9 : 0.1);
        render(plot, image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rss_MB"] = statusMb("VmRSS:");
}
BENCHMARK(Repaint)
    ->ArgNames({"seconds", "panned"})
    ->ArgsProduct({{0, 30 * 86400, 86400, 36000, 25000, 3600, 60, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void FirstSlice(benchmark::State& state)
{
    for (auto _ : state) {
        LogIndex index;
        index.open({logPath()});
        index.indexSome(50);
        std::vector<Column> columns;
        const auto& whole = index.set(0).pyramid.whole();
        index.columns(0, whole.firstMs, double(whole.lastMs - whole.firstMs + 1) / kViewWidth, kViewWidth, columns);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(FirstSlice)->Unit(benchmark::kMillisecond);



void Columns(benchmark::State& state)
{
    const LogIndex& index = wholeView().Index();
    const auto& whole = index.set(0).pyramid.whole();
    const qint64 span = state.range(0) > 0 ? state.range(0) * 1000 : whole.lastMs - whole.firstMs + 1;
    const qint64 from = state.range(0) > 0 ? whole.firstMs + (whole.lastMs - whole.firstMs) / 2 : whole.firstMs;
    std::vector<Column> columns;
    for (auto _ : state) {
        index.columns(0, from, double(span) / kViewWidth, kViewWidth, columns);
        benchmark::DoNotOptimize(columns.data());
    }
}
BENCHMARK(Columns)->Arg(0)->Arg(30 * 86400)->Arg(86400)->Arg(36000)->Arg(3600)->Arg(600)->Arg(60)->Arg(10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return kel::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
