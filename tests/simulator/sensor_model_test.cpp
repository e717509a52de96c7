// The simulated sensor's protocol and readings, driven without a device.
#include "simulator/OxygenSolubility.h"
#include "simulator/SensorModel.h"
#include "tests/control/calibration/CommaLocale.h"
#include "tests/simulator/MeasurementLineCheck.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <optional>

namespace {

// Joins a reply's lines so a whole reply, prompt included, is compared as one byte string.
QByteArray joined(const SensorModel::Reply& r)
{
    QByteArray all;
    for (const auto& l : r.lines)
        all += l;
    return all;
}

// Serial "7" and interval 2, as the replies below show; each test starts from these defaults.
SensorModel makeModel()
{
    return SensorModel("7", 2, 42);
}

} // namespace

TEST(OxygenSolubility, MatchesPublishedFreshAndSeaWaterValues)
{
    // Benson & Krause / Garcia & Gordon table values in mg/l at 1 atm moist air.
    struct Case { double temperature, salinity, mgPerLitre; };
    const Case cases[] = {
        {0, 0, 14.62}, {10, 0, 11.29}, {20, 0, 9.09}, {30, 0, 7.56}, {20, 35, 7.39},
    };
    for (const auto& c : cases) {
        // Micromoles per litre become milligrams by multiplying by 31.998 g/mol, the molar mass of
        // O2, and dividing by 1000.
        const double mg = oxygenSolubilityMicromolar(c.temperature, c.salinity) * 31.998 / 1000.0;
        EXPECT_NEAR(mg, c.mgPerLitre, 0.02) << c.temperature << " °C, S " << c.salinity;
    }
}

TEST(SensorModel, GetRepliesWithNameModelSerialAndValuesThenPrompt)
{
    SensorModel m = makeModel();
    struct Case { QByteArray line, reply; };
    // Command names ignore case and surrounding spaces; a Get reply is the property name, model
    // 4821, serial 7 and its values, tab-separated, then the '#' prompt, while Save and Load reply
    // with the prompt only.
    const Case cases[] = {
        {"Get_Interval", "Interval\t4821\t7\t2\r\n#\r\n"},
        {"get_interval", "Interval\t4821\t7\t2\r\n#\r\n"},
        {"Get_PhaseCoef", "PhaseCoef\t4821\t7\t-2.05000\t1.02000\t0.00000\t0.00000\r\n#\r\n"},
        {"Get_f1", "f1\t4821\t7\t0.830000\r\n#\r\n"},
        {"  Get_Salinity ", "Salinity\t4821\t7\t0\r\n#\r\n"},
        {"Save", "#\r\n"},
        {"Load", "#\r\n"},
    };
    for (const auto& c : cases) {
        const auto r = m.handleLine(c.line, 0);
        EXPECT_TRUE(r.accepted) << c.line.constData();
        EXPECT_EQ(joined(r), c.reply) << c.line.constData();
    }
}

TEST(SensorModel, RefusesMalformedLinesWithSyntaxErrorAndNoPrompt)
{
    SensorModel m = makeModel();
    // Without this, a protected set such as Set_C2Coef would be refused anyway and prove nothing
    // about its form.
    ASSERT_TRUE(m.handleLine("Set_Protect(1)", 0).accepted); // so only the form is at fault below
    // Unknown names, parentheses where none belong or missing, wrong argument counts, an empty
    // argument, values out of range or not whole, a Protect other than 0 or 1, and trailing words
    // all count as malformed.
    const QByteArray lines[] = {
        "Hello", "Get_Nothing", "Get_Interval()", "Get_", "Do_Nothing", "Set_Nothing(1)",
        "Set_Interval", "Set_Interval 5", "Set_Interval(5", "Set_Interval()", "Set_Interval(abc)",
        "Set_Interval(-1)", "Set_Interval(40000)", "Set_Interval(2.5)", "Set_Salinity(1,2)",
        "Set_C2Coef(1,2,,4)", "Set_C2Coef(1,2,3)", "Set_C2Coef(1,2,3,4,5)", "Set_Protect(2)",
        "Get_All now",
    };
    for (const auto& line : lines) {
        const auto r = m.handleLine(line, 0);
        EXPECT_FALSE(r.accepted) << line.constData();
        // A refusal is the single line "SYNTAX ERROR", without the '#' prompt that follows
        // accepted commands.
        EXPECT_EQ(joined(r), "SYNTAX ERROR\r\n") << line.constData();
    }
    // Refused sets leave values as they were: Interval keeps the constructor's 2 and C2Coef keeps
    // its starting first value.
    EXPECT_EQ(m.property("Interval"), QList<QByteArray>{"2"});
    EXPECT_EQ(m.property("C2Coef").value(0), "6.74861");
}

TEST(SensorModel, ProtectedPropertiesNeedProtectOneUntilSave)
{
    SensorModel m = makeModel();
    const QByteArray protectedSets[] = {
        "Set_FoilNo(12)", "Set_C0Coef(1,2,3,4)", "Set_PhaseCoef(0,1,0,0)", "Set_CalAirPressure(1000.000000)",
        "Set_f2(0.2)", "Set_K1Coef(1,2,3,4)",
    };
    const QByteArray openSets[] = {"Set_Salinity(35)", "Set_Interval(10)", "Set_Output(1)", "Set_Protect(0)"};

    // Protect starts at 0, so each of these is refused, while salinity, interval, output and
    // Protect itself can be set.
    for (const auto& line : protectedSets)
        EXPECT_FALSE(m.handleLine(line, 0).accepted) << line.constData();
    for (const auto& line : openSets)
        EXPECT_TRUE(m.handleLine(line, 0).accepted) << line.constData();
    // The refused Set_FoilNo(12) left the foil number at its starting 1206.
    EXPECT_EQ(m.property("FoilNo"), QList<QByteArray>{"1206"});

    ASSERT_EQ(joined(m.handleLine("Set_Protect(1)", 0)), "#\r\n");
    for (const auto& line : protectedSets)
        EXPECT_EQ(joined(m.handleLine(line, 0)), "#\r\n") << line.constData();
    EXPECT_EQ(m.property("FoilNo"), QList<QByteArray>{"12"});
    EXPECT_EQ(m.property("CalAirPressure"), QList<QByteArray>{"1000.000000"}); // stored as sent

    // Save switches protection back off, so the next protected set is refused and the foil number
    // stays 12.
    m.handleLine("Save", 0);
    EXPECT_EQ(m.property("Protect"), QList<QByteArray>{"0"});
    EXPECT_FALSE(m.handleLine("Set_FoilNo(13)", 0).accepted);
    EXPECT_EQ(m.property("FoilNo"), QList<QByteArray>{"12"});
}

TEST(SensorModel, LoadReturnsToTheSavedSettings)
{
    SensorModel m = makeModel();
    m.handleLine("Set_Salinity(5)", 0);
    m.handleLine("Save", 0);
    m.handleLine("Set_Salinity(9)", 0);
    // Setting the interval reports intervalChanged along with the new value.
    const auto setInterval = m.handleLine("Set_Interval(30)", 0);
    EXPECT_TRUE(setInterval.intervalChanged);
    EXPECT_EQ(m.interval(), 30);

    // Load, here in capitals, restores the saved salinity 5 and interval 2 and reports the
    // interval change from 30 back to 2; the unsaved salinity 9 is lost.
    const auto load = m.handleLine("LOAD", 0);
    EXPECT_TRUE(load.intervalChanged);
    EXPECT_EQ(m.interval(), 2);
    EXPECT_EQ(m.property("Salinity"), QList<QByteArray>{"5"});
}

TEST(SensorModel, GetAllListsCatalogueThenFoilPropertiesThenPrompt)
{
    SensorModel m = makeModel();
    const auto r = m.handleLine("Get_All", 0);
    const QList<QByteArray> expected = {
        "Protect", "PhaseCoef", "TempCoef", "FoilNo", "C0Coef", "C1Coef", "C2Coef", "C3Coef", "C4Coef",
        "Salinity", "CalAirPhase", "CalAirTemp", "CalAirPressure", "CalZeroPhase", "CalZeroTemp",
        "Interval", "Output", "f1", "f2", "K0Coef", "K1Coef",
    };
    // One line per property in the listed order, plus the closing prompt.
    ASSERT_EQ(r.lines.size(), expected.size() + 1);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // chopped(2) removes the "\r\n" before splitting, so the last field holds no line end; the
        // fields after name, model and serial must match property() in count.
        const QList<QByteArray> fields = r.lines[i].chopped(2).split('\t');
        EXPECT_EQ(fields.value(0), expected[i]);
        EXPECT_EQ(fields.value(1), "4821");
        EXPECT_EQ(fields.value(2), "7");
        EXPECT_EQ(fields.size() - 3, m.property(expected[i]).size()) << expected[i].constData();
        EXPECT_TRUE(r.lines[i].endsWith("\r\n"));
    }
    EXPECT_EQ(r.lines.last(), "#\r\n");
}

TEST(SensorModel, ADriftedFoilReadsTrueAfterCalibratingInAirAndZeroSolutions)
{
    SensorModel m = makeModel();
    // With this drift the uncalibrated foil reads low in air (below 97 %) and below zero in the
    // zero solution (below -2 %).
    m.setFoilDrift(1.06, -1.0);
    const double now = 600;
    m.setSolution({SensorSolution::Kind::AirSaturated, 100.0});
    EXPECT_LT(m.readingsAt(now).saturation, 97.0);
    ASSERT_TRUE(m.handleLine("Set_Protect(1)", now).accepted);
    ASSERT_TRUE(m.handleLine("Set_CalAirPressure(1013.250000)", now).accepted);
    // Do_CalAir records the phase and temperature in the current solution, here air-saturated
    // water, after the pressure is set under protection.
    ASSERT_TRUE(m.handleLine("Do_CalAir", now).accepted);
    const double airTemperature = m.readingsAt(now).temperature;

    m.setSolution({SensorSolution::Kind::ZeroOxygen, 0.0});
    // The zero point is taken 300 s later in the zero-oxygen solution, and its phase must end up
    // more than 20 above the air phase.
    EXPECT_LT(m.readingsAt(now + 300).saturation, -2.0);
    ASSERT_TRUE(m.handleLine("do_calzero", now + 300).accepted);
    const double air = m.property("CalAirPhase").value(0).toDouble();
    const double zero = m.property("CalZeroPhase").value(0).toDouble();
    EXPECT_GT(zero, air + 20.0);  // each recorded in its own solution
    EXPECT_NEAR(m.property("CalAirTemp").value(0).toDouble(), airTemperature, 0.01);

    // Do_Calibrate fits PhaseCoef from the two recorded points; its second value must stay between
    // 0.6 and 1.4.
    ASSERT_TRUE(m.handleLine("Do_Calibrate", now + 300).accepted);
    const auto phaseCoef = m.property("PhaseCoef");
    ASSERT_EQ(phaseCoef.size(), 4);
    EXPECT_GT(phaseCoef[1].toDouble(), 0.6);  // a gain the wizard's phase check leaves alone
    EXPECT_LT(phaseCoef[1].toDouble(), 1.4);
    // True at both points and in between, at another temperature too.
    EXPECT_NEAR(m.readingsAt(now + 300).saturation, 0.0, 0.5);
    m.setSolution({SensorSolution::Kind::AirSaturated, 100.0});
    EXPECT_NEAR(m.readingsAt(now + 1200).saturation, 100.0, 0.5);
    m.setSolution({SensorSolution::Kind::Sample, 45.0});
    EXPECT_NEAR(m.readingsAt(now + 1800).saturation, 45.0, 0.5);

    // Calibrating with both points taken in the same water fits nothing new.
    SensorModel careless = makeModel();
    careless.handleLine("Do_CalAir", now);
    careless.handleLine("Do_CalZero", now);
    careless.handleLine("Do_Calibrate", now);
    EXPECT_EQ(careless.property("PhaseCoef").value(1), "1.00000");
}

TEST(SensorModel, NumbersKeepTheDecimalPointUnderACommaLocale)
{
    // While comma is alive and ok() holds, the model must still read and write numbers with a
    // point, and a comma inside a number makes the line malformed.
    kel::test::CommaLocale comma;
    ASSERT_TRUE(comma.ok());
    SensorModel m = makeModel();
    EXPECT_TRUE(m.handleLine("Set_Salinity(35.500000)", 0).accepted);
    // The value is kept as the text sent, "35.500000".
    EXPECT_EQ(m.property("Salinity"), QList<QByteArray>{"35.500000"});
    EXPECT_TRUE(m.handleLine("Set_Protect(1)", 0).accepted);
    EXPECT_TRUE(m.handleLine("Set_CalAirPressure(1013.000000)", 0).accepted);
    EXPECT_FALSE(m.handleLine("Set_CalAirPressure(1013,000000)", 0).accepted);
    const QByteArray line = m.measurementLine(100);
    EXPECT_TRUE(QRegularExpression("Oxygen:\\t\\d+\\.\\d\\d\\tSaturation:\\t\\d+\\.\\d\\d\\tTemperature:\\t\\d+\\.\\d\\d\\r\\n$")
                    .match(QString::fromLatin1(line))
                    .hasMatch())
        << line.constData();
    // The salinity was read as 35.5, not 35: sea water holds less oxygen.
    const auto r = m.readingsAt(100);
    EXPECT_NEAR(r.oxygen, r.saturation / 100.0 * oxygenSolubilityMicromolar(r.temperature, 35.5), 0.01);
}

TEST(SensorSolution, ParsesTheNamesAndASaturation)
{
    using Kind = SensorSolution::Kind;
    struct Case { const char* text; std::optional<Kind> kind; double saturation; };
    // Names match without regard to case and surrounding spaces; other text must be a number with
    // a point, giving a Sample (0 and 45.5 pass, while -1 and 501 are refused); an empty text or
    // an unknown word gives none.
    const Case cases[] = {
        {"air", Kind::AirSaturated, 100.0}, {" ZERO ", Kind::ZeroOxygen, 0.0}, {"tank", Kind::Tank, 0.0},
        {"45.5", Kind::Sample, 45.5}, {"0", Kind::Sample, 0.0}, {"501", std::nullopt, 0},
        {"-1", std::nullopt, 0}, {"45,5", std::nullopt, 0}, {"", std::nullopt, 0}, {"water", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto s = SensorSolution::parse(c.text);
        // ASSERT so that a case with the wrong presence stops before *c.kind is read from an empty
        // optional.
        ASSERT_EQ(s.has_value(), c.kind.has_value()) << c.text;
        if (s) {
            EXPECT_EQ(s->kind, *c.kind) << c.text;
            EXPECT_DOUBLE_EQ(s->saturation, c.saturation) << c.text;
        }
    }
}

TEST(SensorModel, TestAndHelpLinesKeepClearOfPropertyReplyNames)
{
    // The program tells replies apart by the earliest known start text in a
    // line; a help line mentioning a property would pass for that property's reply.
    SensorModel m = makeModel();
    const auto test = m.handleLine("Do_Test", 0);
    ASSERT_GE(test.lines.size(), 2);
    // Every Do_Test line but the last starts with model and serial, so none can begin like a
    // property reply.
    for (qsizetype i = 0; i + 1 < test.lines.size(); ++i)
        EXPECT_TRUE(test.lines[i].startsWith("4821\t7\t")) << test.lines[i].constData();

    QList<QByteArray> starts = SensorModel::propertyNames();
    // Besides the property names, the starts of measurement, syntax-error and "TIMEO" lines and
    // the model number are forbidden anywhere in a help line, compared in lower case.
    starts << "MEASU" << "SYNTAX" << "TIMEO" << "4821";
    const auto help = m.handleLine("help", 0);
    ASSERT_GE(help.lines.size(), 4);
    for (const auto& line : help.lines)
        for (const auto& s : starts)
            EXPECT_FALSE(line.toLower().contains(s.toLower())) << line.constData() << " has " << s.constData();
}

TEST(SensorModel, MeasurementLinesArePlausibleAndSelfConsistent)
{
    SensorModel m = makeModel();
    double previousTemperature = -1;
    for (int i = 0; i < 400; ++i) {
        // 400 steps of 30 s cover 12000 s, about 3.3 hours.
        const double now = i * 30.0; // over three simulated hours
        const QByteArray line = m.measurementLine(now);
        const std::optional<kel::test::LineValues> values = kel::test::measurementValues(line, "7");
        ASSERT_TRUE(values) << line.constData();
        const auto [oxygen, saturation, temperature] = *values;
        kel::test::expectSimulatedWater(*values);
        // Oxygen must match saturation times the solubility at salinity 0, the default, within
        // 0.5.
        EXPECT_NEAR(oxygen, saturation / 100.0 * oxygenSolubilityMicromolar(temperature, 0), 0.5);
        // -1 marks the first line; simulated temperatures are at least 15, so it cannot be taken
        // for a real value.
        if (previousTemperature >= 0) {
            EXPECT_LT(std::abs(temperature - previousTemperature), 0.3) << "drifts slowly";
        }
        previousTemperature = temperature;
    }

    // Salinity lowers the concentration at the same saturation.
    SensorModel salty = makeModel();
    salty.handleLine("Set_Salinity(35)", 0);
    const auto fresh = makeModel().readingsAt(100);
    const auto sea = salty.readingsAt(100);
    // Salinity 35 leaves saturation unchanged but must lower oxygen below 85 % of the fresh-water
    // value at the same time.
    EXPECT_NEAR(sea.saturation, fresh.saturation, 1e-9);
    EXPECT_LT(sea.oxygen, fresh.oxygen * 0.85);
}

TEST(SensorModel, NulOptionPutsOneNulAfterTheTemperatureValue)
{
    SensorModel m = makeModel();
    m.setNulInMeasurement(true);
    const QByteArray line = m.measurementLine(0);
    // The NUL comes last before "\r\n", once, directly after the two decimals of the temperature.
    ASSERT_TRUE(line.endsWith(QByteArray("\0\r\n", 3)));
    EXPECT_EQ(line.count('\0'), 1);
    const QByteArray beforeNul = line.left(line.indexOf('\0'));
    EXPECT_TRUE(QRegularExpression("Temperature:\t\\d+\\.\\d\\d$").match(QString::fromLatin1(beforeNul)).hasMatch())
        << beforeNul.constData();
    // Do_Sample sends the same kind of line.
    EXPECT_TRUE(m.handleLine("Do_Sample", 0).lines.value(0).endsWith(QByteArray("\0\r\n", 3)));
}
