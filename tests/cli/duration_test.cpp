// Durations on the command lines: every unit, the bare number in each option's
// old unit, and what is not a duration, read alike in every locale.
#include "cli/Duration.h"

#include <gtest/gtest.h>

using cli::parseDuration;

TEST(Duration, UnitsAndTheBareNumbersOldUnit)
{
    struct Case {
        const char* text;
        qint64 bareUnitMs;
        std::optional<qint64> ms;
    };
    const Case cases[] = {
        {"500ms", 1000, 500}, {"2s", 1, 2000},      {"5m", 1, 300000},  {"1h", 1, 3600000},
        {"1.5s", 1, 1500},    {"250", 1, 250},      {"30", 1000, 30000}, {"0.0005s", 1, 1},
        {"0", 1000, 0},       {"", 1, std::nullopt}, {"s", 1, std::nullopt}, {"-1", 1, std::nullopt},
        {"2 s", 1, std::nullopt}, {"1e3", 1, std::nullopt}, {"2d", 1, std::nullopt},
        {"1,5s", 1, std::nullopt}, {"inf", 1, std::nullopt}, {"25h", 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDuration(c.text, c.bareUnitMs, 24 * 3600 * 1000LL), c.ms) << c.text;
}
