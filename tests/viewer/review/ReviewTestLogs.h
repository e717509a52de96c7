#pragma once
// Recordings the review's tests write: .kel records as the measurement log
// writes them, CSV rows as `kelcli monitor --csv` writes them, and the
// readings they hold, for a brute-force pass to compare with.

#include "control/link/MeasurementLog.h"
#include "viewer/review/Sample.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cmath>
#include <random>
#include <vector>

namespace reviewtest {

using kel::review::Sample;

inline QByteArray number(float v)
{
    return std::isnan(v) ? QByteArray("nan") : QByteArray::number(double(v), 'f', 2);
}

// The measurement line of a sensor as it sends it.
inline QByteArray measurementLine(const Sample& s, const QByteArray& model = "4821", const QByteArray& serial = "1234")
{
    return "MEASUREMENT\t " + model + "\t " + serial + "\tOxygen:\t " + number(s.value[0]) + "\tSaturation:\t "
        + number(s.value[1]) + "\tTemperature:\t " + number(s.value[2]) + "\r\n";
}

// The .kel record of a reading at its instant (whole seconds), local time.
inline QByteArray kelRecord(const Sample& s, const QByteArray& model = "4821", const QByteArray& serial = "1234")
{
    return kel::formatLogRecord(QDateTime::fromMSecsSinceEpoch(s.ms), measurementLine(s, model, serial));
}

inline QByteArray csvRecord(const Sample& s, const QByteArray& model = "4821", const QByteArray& serial = "1234")
{
    auto field = [](float v) { return std::isnan(v) ? QByteArray() : QByteArray::number(double(v), 'f', 2); };
    return QDateTime::fromMSecsSinceEpoch(s.ms, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1() + ',' + model + ','
        + serial + ',' + field(s.value[0]) + ',' + field(s.value[1]) + ',' + field(s.value[2]) + '\n';
}

// `n` readings a second apart from `startMs` (a whole second), values that
// wander, a missing value now and then, and gaps of a minute to an hour.
inline std::vector<Sample> wanderingReadings(qint64 startMs, int n, unsigned seed, int gapEvery = 700)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    std::vector<Sample> out;
    Sample s{startMs, {250.0f, 95.0f, 20.0f}};
    for (int i = 0; i < n; ++i) {
        s.ms += 1000;
        if (gapEvery > 0 && i % gapEvery == gapEvery - 1)
            s.ms += 1000 * qint64(60 + random() % 3600);
        Sample r = s;
        for (int k = 0; k < 3; ++k) {
            s.value[k] = std::round((s.value[k] + step(random)) * 100) / 100;
            r.value[k] = random() % 97 == 0 ? NAN : s.value[k];
        }
        out.push_back(r);
    }
    return out;
}

inline QByteArray kelLog(const std::vector<Sample>& readings)
{
    QByteArray log;
    for (const Sample& s : readings)
        log += kelRecord(s);
    return log;
}

inline bool writeFile(const QString& path, const QByteArray& bytes, bool append = false)
{
    QFile f(path);
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

}  // namespace reviewtest
