#pragma once
// What the simulated sensor's measurement lines must be, for the model's
// tests and the simulator's: the sensor's own line form, and values of the
// water it simulates.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace kel::test {

struct LineValues {
    double oxygen = 0;
    double saturation = 0;
    double temperature = 0;
};

// The three values of `line` when it is a whole measurement line of the
// sensor with serial number `serial`, two decimals each.
inline std::optional<LineValues> measurementValues(const QByteArray& line, const QByteArray& serial)
{
    const QRegularExpression form(QStringLiteral("^MEASUREMENT\t4821\t%1\tOxygen:\t(\\d+\\.\\d\\d)\tSaturation:\t"
                                                 "(\\d+\\.\\d\\d)\tTemperature:\t(\\d+\\.\\d\\d)\r\n$")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(serial))));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return std::nullopt;
    return LineValues{match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble()};
}

// The simulated water: 15 to 22 °C, 90 to 102 % saturated.
inline void expectSimulatedWater(const LineValues& v)
{
    EXPECT_GE(v.temperature, 15.0);
    EXPECT_LE(v.temperature, 22.0);
    EXPECT_GE(v.saturation, 90.0);
    EXPECT_LE(v.saturation, 102.0);
}

}  // namespace kel::test
