// Cost per received line of the pure line handling: framing, trigger
// matching, measurement parsing and the reply split.
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"

#include <benchmark/benchmark.h>

namespace {

// A full CR LF-terminated measurement line, so each feed in BM_FrameMatchParse hands the framer
// one complete line.
const QByteArray kMeasurement =
    "MEASUREMENT\t4821\t1234\tOxygen:\t245.31\tSaturation:\t93.12\tTemperature:\t19.87\r\n";
const QByteArray kReply = "C0Coef\t4821\t1234\t4.53e3\t-2.5e2\t5.5\t-2.9e-2\r\n";

// The trigger list is built before each timed loop, so the pattern parsing is never counted.
QList<kel::Trigger> triggers()
{
    QList<kel::Trigger> t;
    for (const QByteArray& p : kel::triggerPatterns())
        t.append(kel::parsePattern(p));
    return t;
}

void BM_MatchMeasurement(benchmark::State& state)
{
    const QList<kel::Trigger> t = triggers();
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::matchTrigger(t, kMeasurement));
}
BENCHMARK(BM_MatchMeasurement);

void BM_MatchLastProperty(benchmark::State& state)
{
    const QList<kel::Trigger> t = triggers();
    // A coefficient reply rather than a measurement, so matchTrigger is timed on a different kind
    // of line than in BM_MatchMeasurement.
    const QByteArray line = "K1Coef\t4821\t1234\t1\t2\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::matchTrigger(t, line));
}
BENCHMARK(BM_MatchLastProperty);

void BM_ParseMeasurement(benchmark::State& state)
{
    // One Reading is reused across every iteration; parseMeasurement writes into it each time.
    Reading r;
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::parseMeasurement(kMeasurement, r));
}
BENCHMARK(BM_ParseMeasurement);

void BM_SplitReply(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kel::splitReply(kReply));
}
BENCHMARK(BM_SplitReply);

void BM_FrameMatchParse(benchmark::State& state)
{
    // The whole road of one measurement line through the transport's pure part.
    const QList<kel::Trigger> t = triggers();
    // The framer and the reading outlive the loop, so the framer keeps its state from one feed to
    // the next.
    kel::LineFramer framer;
    Reading r;
    for (auto _ : state) {
        for (const QByteArray& line : framer.feed(kMeasurement)) {
            const kel::TriggerMatch m = kel::matchTrigger(t, line);
            // Parsing starts at the matched trigger's offset, which skips any bytes before the
            // trigger; packetText also gets the whole line's length.
            benchmark::DoNotOptimize(kel::parseMeasurement(kel::packetText(line.sliced(m.offset), line.size()), r));
        }
    }
}
BENCHMARK(BM_FrameMatchParse);

}  // namespace
