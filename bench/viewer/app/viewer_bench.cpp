// One reading's way through the viewer, with the real control loaded from
// the build tree and a simulated sensor behind it: the control's events ->
// GetMeas -> the plot view -> the chart -> the value column -> the line
// list; and the same followed by the repaint of the region it invalidated.

#include "viewer/app/CKelViewDoc.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/app/CMainFrame.h"
#include "simulator/SensorSimulator.h"
#include "bench/support/OffscreenBenchmarkMain.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Viewer {
    QTemporaryDir dir;
    SensorSimulator sim{[] {
        SimulatorOptions o;
        o.intervalSeconds = 0;  // the benchmark drives the readings
        return o;
    }()};
    CKelViewDoc doc;
    std::unique_ptr<CMainFrame> frame;

    Viewer()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "KelView").setValue("HideStartupDialog", 1);
        sim.start();
        FrameOptions options;
        options.device = sim.devicePath();
        frame = std::make_unique<CMainFrame>(&doc, options);
        if (frame->OnCreate() != 0)
            std::abort();
        frame->InitialUpdate();
        frame->resize(1200, 800);
        frame->show();
        QCoreApplication::processEvents();
    }
};

Viewer& viewer()
{
    static Viewer v;
    return v;
}

void Reading(benchmark::State& state)
{
    CMainFrame& frame = *viewer().frame;
    for (auto _ : state) {
        frame.OnNewMeasAvailable();
        frame.OnStringReceived();
    }
}

void ReadingAndRepaint(benchmark::State& state)
{
    CMainFrame& frame = *viewer().frame;
    CKelViewView* view = frame.PlotView();
    for (auto _ : state) {
        frame.OnNewMeasAvailable();
        frame.OnStringReceived();
        view->repaint(view->Chart().PlotInvalidRect().toQRect());
    }
}

void PlotOnly(benchmark::State& state)
{
    CMainFrame& frame = *viewer().frame;
    for (auto _ : state)
        frame.OnNewMeasAvailable();
}

void ListOnly(benchmark::State& state)
{
    CMainFrame& frame = *viewer().frame;
    for (auto _ : state)
        frame.OnStringReceived();
}

BENCHMARK(PlotOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reading)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadingAndRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return kel::bench::runOffscreenBenchmarks<QApplication>(argc, argv, [] { viewer().frame.reset(); });
}
