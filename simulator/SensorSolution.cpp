/*
 * Turns the text naming the water into a SensorSolution, and back into text that parse takes
 * again. The three named solutions go by their lowercase names, and a sample by its saturation
 * written with two decimals.
 */
#include "simulator/SensorSolution.h"

#include "simulator/SimNumbers.h"

std::optional<SensorSolution> SensorSolution::parse(QByteArrayView text)
{
    // Case and surrounding blanks do not count, so " Air " is air.
    const QByteArray t = text.trimmed().toByteArray().toLower();
    if (t == "tank")
        return SensorSolution{Kind::Tank, 0.0};
    if (t == "air")
        return SensorSolution{Kind::AirSaturated, 100.0};
    if (t == "zero")
        return SensorSolution{Kind::ZeroOxygen, 0.0};
    // A number must fill the whole text, and 500 is the highest value taken, so "1e3" reads as
    // 1000 and is refused.
    const std::optional<double> s = simnum::parseWhole(t);
    if (!s || *s < 0.0 || *s > 500.0)
        return std::nullopt;
    return SensorSolution{Kind::Sample, *s};
}

QByteArray SensorSolution::name() const
{
    switch (kind) {
    case Kind::Tank: return "tank";
    case Kind::AirSaturated: return "air";
    case Kind::ZeroOxygen: return "zero";
    case Kind::Sample: break;
    }
    return simnum::fixed(saturation, 2);
}
