// Cost per reading of publishing: the JSON body alone, a reading taken into
// the queue while the broker is away, and a reading all the way to a real
// Mosquitto on loopback and confirmed by it (QoS 1).
#include "publish/MqttPublisher.h"
#include "publish/Payloads.h"
#include "tests/publish/MosquittoBroker.h"
#include "tests/support/QtTestSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace kel::publish;

const SensorIdentity kSensor{"/dev/ttyUSB0", "4821", "1234"};

void BM_DataPayload(benchmark::State& state)
{
    DataFields f;
    f.arrivedUtc = QDateTime::currentDateTimeUtc();
    f.model = "4821";
    f.serial = "1234";
    f.reading = {245.31f, 93.12f, 19.87f};
    for (auto _ : state) {
        ++f.seq;
        benchmark::DoNotOptimize(dataPayload(f));
    }
}
BENCHMARK(BM_DataPayload);

void BM_ReadingIntoTheQueue(benchmark::State& state)
{
    PublisherSettings s;
    s.broker = *parseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1/bench"), nullptr);
    s.queueLimit = 10000;
    MqttPublisher publisher(s);  // never started: every reading waits in the queue
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        publisher.sensorReading(kSensor, Reading{245.31f, 93.12f, 19.87f}, now);
}
BENCHMARK(BM_ReadingIntoTheQueue);

void BM_ReadingToTheBrokerConfirmed(benchmark::State& state)
{
    kel::test::MosquittoBroker broker;
    QString error;
    if (!broker.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    PublisherSettings s;
    s.broker = *parseBrokerUrl(broker.url(QStringLiteral("bench")), nullptr);
    MqttPublisher publisher(s);
    publisher.start(nullptr);
    if (!kel::test::pumpUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }, 5000)) {
        state.SkipWithError("no connection");
        return;
    }
    const int batch = 100;
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < batch; ++i)
            publisher.sensorReading(kSensor, Reading{245.31f, 93.12f, 19.87f}, now);
        while (publisher.queuedCount() > 0 || publisher.inflightCount() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // sleeps until the socket has news
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ReadingToTheBrokerConfirmed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
