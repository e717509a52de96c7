#pragma once
// The main of a benchmark program that draws: Qt's offscreen platform unless
// another one is asked for, an application object of type App around the
// runs, and `beforeExit` called while it still lives, for whatever the
// benchmarks kept that needs it (a window) to go first.

#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <functional>

namespace kel::bench {

template <class App>
int runOffscreenBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

}  // namespace kel::bench
