// The oxygen compensation against hand-checked values from the papers and
// against TEOS-10's own package (python3-gsw), asked at test time for a grid
// over 0-42 salinity, -2-40 °C and 0-6000 dbar.
#include "science/OxygenCompensation.h"
#include "science/OxygenUnits.h"
#include "science/SeawaterDensity.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace kel::science;

namespace {

// The equation of state was fitted on IPTS-68; its check values are given there.
double fromIpts68(double t68) { return t68 / 1.00024; }

TEST(SeawaterDensity, MatchesTheCheckValuesOfUnesco1983)
{
    // Fofonoff & Millard (1983), UNESCO technical papers in marine science 44.
    const struct {
        double s, t68, p, rho;
    } kChecks[] = {
        {0, 5, 0, 999.96675},
        {35, 5, 0, 1027.67547},
        {35, 25, 10000, 1062.53817},
    };
    for (const auto& c : kChecks)
        EXPECT_NEAR(seawaterDensity(c.s, fromIpts68(c.t68), c.p), c.rho, 5e-6) << c.s << " " << c.t68 << " " << c.p;
}

TEST(OxygenCompensation, WaterVapourFollowsPureWaterAndRaoultsLaw)
{
    // Saturation vapour pressure of pure water (IAPWS-95), hPa: Weiss & Price's
    // fit for sea water, made on older tables, lies 0.12-0.14 % below it at
    // zero salinity (3e-6 of the salinity factor at 40 °C).
    const struct {
        double t, hPa;
    } kPureWater[] = {{0.01, 6.1166}, {10, 12.282}, {20, 23.393}, {30, 42.470}, {40, 73.849}};
    for (const auto& c : kPureWater)
        EXPECT_NEAR(waterVapourPressure(c.t, 0) / c.hPa, 0.9987, 3e-4) << c.t;
    // Salt lowers it by exp(-5.44e-4 S): 1.886 % at 35.
    EXPECT_NEAR(waterVapourPressure(20, 35) / waterVapourPressure(20, 0), 0.981140, 1e-6);
}

TEST(OxygenCompensation, PressureAndUnitsAsPublished)
{
    // 4.19 % per 1000 dbar at 0 °C, 0.022 % more per degree.
    EXPECT_DOUBLE_EQ(pressureFactor(0, 1000), 1.0419);
    EXPECT_DOUBLE_EQ(pressureFactor(20, 2000), 1.0926);
    EXPECT_DOUBLE_EQ(pressureFactor(12, 0), 1.0);
    EXPECT_DOUBLE_EQ(milligramsPerLitre(1000), 31.9988);
    EXPECT_DOUBLE_EQ(millilitresPerLitre(44.6596), 1.0);
    EXPECT_DOUBLE_EQ(micromolesPerKilogram(1025, 1025), 1000);
}

TEST(OxygenCompensation, UnsetWaterLeavesTheReadingAndBadInputGivesNoValue)
{
    // At the sensor's own salinity and the surface nothing changes but the unit.
    const CompensatedOxygen same = compensate(250, 12, {});
    EXPECT_DOUBLE_EQ(same.micromolar, 250);
    EXPECT_NEAR(same.perKilogram, 250 * 1000 / seawaterDensity(0, 12, 0), 1e-12);
    const CompensatedOxygen both = compensate(250, 12, {35, 35, 0});
    EXPECT_DOUBLE_EQ(both.micromolar, 250);

    for (const auto& [o2, t] : {std::pair{NAN, 12.0}, {250.0, NAN}, {INFINITY, 12.0}, {250.0, 298.15},
                                {250.0, 100.0}, {250.0, -273.15}, {250.0, -INFINITY}}) {
        const CompensatedOxygen c = compensate(o2, t, {35, 0, 200});
        EXPECT_TRUE(std::isnan(c.micromolar) && std::isnan(c.perKilogram) && std::isnan(c.mgPerLitre)
                    && std::isnan(c.mlPerLitre))
            << o2 << " at " << t;
    }
}

TEST(OxygenCompensation, ManyReadingsInOneWaterGiveWhatOneGives)
{
    // The compensator shares work between readings; the numbers stay those
    // of compensate() whatever the order of temperatures (repeated, back,
    // not a number in between).
    const WaterConditions water{35, 2.5, 200};
    OxygenCompensator many(water);
    const double readings[][2] = {{250, 12}, {251, 12}, {NAN, 12}, {252, 12}, {250, 3.5}, {250, NAN}, {249, 12},
                                  {0, -2}, {300, 40}, {300, 61}, {300, 40}};
    for (const auto& [o2, t] : readings) {
        const CompensatedOxygen one = compensate(o2, t, water), got = many(o2, t);
        for (const auto& [a, b] : {std::pair{one.micromolar, got.micromolar}, {one.perKilogram, got.perKilogram},
                                   {one.mgPerLitre, got.mgPerLitre}, {one.mlPerLitre, got.mlPerLitre}}) {
            if (std::isnan(a))
                EXPECT_TRUE(std::isnan(b)) << o2 << " at " << t;
            else
                EXPECT_LE(std::abs(b - a), 1e-14 * std::abs(a)) << o2 << " at " << t;
        }
    }
}

// The grid of reference_points.py, asked from python3-gsw now.
struct ReferencePoint {
    std::string kind;
    double t, s, third, value;
};

std::vector<ReferencePoint> referencePoints(std::string* error)
{
    // Debian's own interpreter, where python3-gsw is installed (a python3
    // earlier on PATH may be another one).
    const std::string command = "/usr/bin/python3 " SCIENCE_TEST_DIR "/reference_points.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *error = "cannot run " + command;
        return {};
    }
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    if (pclose(pipe) != 0) {
        *error = command + " failed: is python3-gsw installed (scripts/setup-debian.sh)?";
        return {};
    }
    std::vector<ReferencePoint> points;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ReferencePoint p;
        std::istringstream words(line);
        std::string fields[4];
        words >> p.kind >> fields[0] >> fields[1] >> fields[2] >> fields[3];
        double* out[] = {&p.t, &p.s, &p.third, &p.value};
        for (int i = 0; i < 4; ++i) {
            // Not strtod: the suite runs again with a decimal comma.
            const auto [end, ec] = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), *out[i]);
            if (ec != std::errc() || end != fields[i].data() + fields[i].size()) {
                *error = "unreadable line: " + line;
                return {};
            }
        }
        points.push_back(p);
    }
    return points;
}

TEST(OxygenCompensation, AgreesWithTeos10OverTheOceansRange)
{
    std::string error;
    const std::vector<ReferencePoint> points = referencePoints(&error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(points.size(), 11u * 11u * 12u);

    double worstDensity = 0, worstSolubility = 0;
    for (const ReferencePoint& p : points) {
        if (p.kind == "rho") {
            const double relative = seawaterDensity(p.s, p.t, p.third) / p.value - 1;
            worstDensity = std::max(worstDensity, std::abs(relative));
            // EOS-80 against TEOS-10: the two equations of state differ by this much.
            EXPECT_LT(std::abs(relative), 5e-5) << "density at T " << p.t << " S " << p.s << " p " << p.third;
        } else {
            // Our factor without its vapour term is the ratio of solubilities
            // per volume. Garcia & Gordon fitted Benson & Krause's data twice,
            // per volume (ours) and per kilogram (gsw's): above 5 °C and below
            // salinity 40 the two fits agree to 1e-4; in colder or saltier water
            // they part by up to 2.4e-4.
            const double s0 = p.third;
            const double vapour = (1013.25 - waterVapourPressure(p.t, s0)) / (1013.25 - waterVapourPressure(p.t, p.s));
            const double relative = salinityFactor(p.t, p.s, s0) / vapour / p.value - 1;
            worstSolubility = std::max(worstSolubility, std::abs(relative));
            EXPECT_LT(std::abs(relative), p.t > 5 && std::max(p.s, s0) < 40 ? 1e-4 : 2.5e-4)
                << "salinity factor at T " << p.t << " S " << p.s << " S0 " << s0;
        }
    }
    RecordProperty("worst_density_relative", std::to_string(worstDensity));
    RecordProperty("worst_solubility_relative", std::to_string(worstSolubility));
    std::printf("largest relative difference from TEOS-10: density %.2e, salinity factor %.2e\n", worstDensity,
                worstSolubility);
}

}  // namespace
