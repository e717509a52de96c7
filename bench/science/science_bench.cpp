// What compensating one reading costs: the export does it for every record
// of a log, so it must stay well below a microsecond.
#include "science/OxygenCompensation.h"
#include "science/SeawaterDensity.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Compensate(benchmark::State& state)
{
    const kel::science::WaterConditions water{35, 0, 200};
    double oxygen = 250, temperature = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kel::science::compensate(oxygen, temperature, water));
        temperature = temperature < 30 ? temperature + 0.01 : 4;
    }
}
BENCHMARK(BM_Compensate);

void BM_SeawaterDensity(benchmark::State& state)
{
    double temperature = 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kel::science::seawaterDensity(35, temperature, 200));
        temperature = temperature < 30 ? temperature + 0.01 : 4;
    }
}
BENCHMARK(BM_SeawaterDensity);

}  // namespace
