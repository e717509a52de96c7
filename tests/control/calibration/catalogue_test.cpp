// The catalogue of the sensor's language: names, element counts, help texts
// byte for byte, and every line form the program sends, with a decimal point
// even where the user's locale writes a comma.
#include "control/calibration/CCommandCatalogue.h"
#include "control/calibration/CPropertyCatalogue.h"
#include "control/calibration/CommandLines.h"
#include "control/calibration/NumberText.h"
#include "tests/control/calibration/CommaLocale.h"

#include <gtest/gtest.h>

#include <charconv>

#include <cstdio>
#include <optional>

// These are the catalogue's 17 properties in index order, with how many values each takes. Other
// tests use these positions as indexes, for example 9 for Salinity.
TEST(PropertyCatalogue, NamesAndElementCountsInOrder)
{
    const CPropertyCatalogue c;
    const char* names[] = {"Protect",      "PhaseCoef",   "TempCoef",   "FoilNo",        "C0Coef",
                           "C1Coef",       "C2Coef",      "C3Coef",     "C4Coef",        "Salinity",
                           "CalAirPhase",  "CalAirTemp",  "CalAirPressure", "CalZeroPhase", "CalZeroTemp",
                           "Interval",     "Output"};
    const int elements[] = {1, 4, 4, 1, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(c.PropertyCount(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(c.PropertyName(i), names[i]);
        EXPECT_EQ(c.ElementCount(i), elements[i]) << names[i];
    }
    // Indexes outside 0 to 16 give no elements and an empty name, and their help text is a fixed
    // message.
    EXPECT_EQ(c.ElementCount(-1), 0);
    EXPECT_EQ(c.ElementCount(17), 0);
    EXPECT_EQ(c.PropertyName(17), "");
    EXPECT_EQ(c.PropertyHelp(17), "Invalid property");
    EXPECT_EQ(c.PropertyHelp(-1), "Invalid property");
}

TEST(PropertyCatalogue, HelpTextsKeepTheirExactBytes)
{
    const CPropertyCatalogue c;
    // Degree sign in TempCoef, masculine ordinal in the calibration temperatures.
    EXPECT_TRUE(c.PropertyHelp(2).contains(QChar(0xB0) + QStringLiteral("C)")));
    // The two signs look alike, so this checks that TempCoef's text did not take the ordinal as
    // well.
    EXPECT_FALSE(c.PropertyHelp(2).contains(QChar(0xBA)));
    EXPECT_TRUE(c.PropertyHelp(11).startsWith(QStringLiteral("Temperature measurement in ") + QChar(0xBA) + "C at"));
    EXPECT_TRUE(c.PropertyHelp(14).contains(QChar(0xBA)));
    // Paragraphs are kept apart by CR LF pairs, compared byte for byte.
    EXPECT_EQ(c.PropertyHelp(12),
              "Air pressure in hPa at calibration point in air.\r\n\r\nThis property is updated during "
              "calibration of the sensor and shall normally not be modified by the user.");
    EXPECT_EQ(c.PropertyHelp(15),
              "Sampling Interval in seconds\r\n\r\nNormally, the user should use the program menu (DAQ "
              "Setting->Sample Interval) for setting of the interval");
    // Properties 4 to 8 are C0Coef to C4Coef, so i - 4 gives the digit in each heading; for
    // example i = 6 expects "C2 Coefficient".
    for (int i = 4; i <= 8; ++i) {
        const QString help = c.PropertyHelp(i);
        EXPECT_TRUE(help.startsWith(QStringLiteral("C%1 Coefficient\r\n\r\nEach batch").arg(i - 4))) << i;
        EXPECT_TRUE(help.endsWith("Certificate for the Sensing Foil.")) << i;
    }
    EXPECT_TRUE(c.PropertyHelp(3).endsWith("for the Sensing Foil"));
    const QString output = c.PropertyHelp(16);
    EXPECT_TRUE(output.contains("Output\t=-103:\tCompensated Phase measurement\r\n"));
    EXPECT_TRUE(output.endsWith("Output\t= -111:\tFor 4837. Test mode"));
    // There are 13 CR LF pairs, so the Output help has 14 lines, and the endsWith check shows that
    // the last one has no line end.
    EXPECT_EQ(output.count("\r\n"), 13);
}

// The texts go inside parentheses, joined by commas, one slot for each element of the property,
// with no trimming. Salinity (9) takes one text, while C0Coef (4) takes four, so its empty slots
// still leave their commas.
TEST(PropertyCatalogue, ArgumentTextInsertsTheTextsUnchanged)
{
    const CPropertyCatalogue c;
    EXPECT_EQ(c.ArgumentText(9, "35", "", "", ""), "(35)");
    EXPECT_EQ(c.ArgumentText(4, "1", "2", "", ""), "(1,2,,)");
    EXPECT_EQ(c.ArgumentText(1, " a", "b ", "c", "d"), "( a,b ,c,d)");
    // An index out of range gives empty text, whatever texts are passed.
    EXPECT_EQ(c.ArgumentText(17, "1", "2", "3", "4"), "");
    EXPECT_EQ(c.ArgumentText(-1, "1", "", "", ""), "");
}

// A row is a name followed by its values. Names outside the catalogue still build a line; a name
// with no values, more than four values, or an empty row gives "INVALID_PROP".
TEST(PropertyCatalogue, SetLineByRowSize)
{
    const CPropertyCatalogue c;
    using Row = QList<QByteArray>;
    EXPECT_EQ(c.SetLine(Row{"PhaseCoef", "a", "b", "c", "d"}), "Set_PhaseCoef(a,b,c,d)");
    EXPECT_EQ(c.SetLine(Row{"Salinity", "0"}), "Set_Salinity(0)");
    EXPECT_EQ(c.SetLine(Row{"f1", "1", "2"}), "Set_f1(1,2)");
    EXPECT_EQ(c.SetLine(Row{"K0Coef", "1", "2", "3"}), "Set_K0Coef(1,2,3)");
    EXPECT_EQ(c.SetLine(Row{"Salinity"}), "INVALID_PROP");
    EXPECT_EQ(c.SetLine(Row{"C0Coef", "1", "2", "3", "4", "5"}), "INVALID_PROP");
    EXPECT_EQ(c.SetLine(Row{}), "INVALID_PROP");
}

// These are the five Do_ commands. Help texts are compared with the spelling the catalogue holds,
// typos included.
TEST(CommandCatalogue, NamesAndHelp)
{
    const CCommandCatalogue c;
    const char* names[] = {"Sample", "Calibrate", "CalAir", "CalZero", "Test"};
    ASSERT_EQ(c.CommandCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.CommandName(i), names[i]);
    EXPECT_EQ(c.CommandHelp(0), "Use this command to execute a single oxygen measurement.");
    EXPECT_TRUE(c.CommandHelp(1).startsWith("This command execute the calibration function\r\n. Normally"));
    EXPECT_TRUE(c.CommandHelp(4).contains("resultof the test. This command is normally not excuted"));
    // Out of range, both name and help are empty, unlike the property catalogue's "Invalid
    // property".
    EXPECT_EQ(c.CommandHelp(5), "");
    EXPECT_EQ(c.CommandHelp(-1), "");
    EXPECT_EQ(c.CommandName(5), "");
}

// Bare commands are looked up by their exact text, so lower case or a trailing blank finds
// nothing.
TEST(CommandCatalogue, BareCommandHelpIsExactAndCaseSensitive)
{
    const CCommandCatalogue c;
    EXPECT_EQ(c.BareCommandHelp("Get_All"), "Get All Properties.\r\n\r\n Causes the sensor to return all properties.");
    EXPECT_EQ(c.BareCommandHelp("Help"), "Print help information");
    EXPECT_TRUE(c.BareCommandHelp("Save").startsWith("Store current settings.\r\n\r\nA modified"));
    EXPECT_TRUE(c.BareCommandHelp("Load").contains("neccessary"));
    EXPECT_EQ(c.BareCommandHelp("get_all"), "");
    EXPECT_EQ(c.BareCommandHelp("Save "), "");
}

// Each helper adds its prefix to the name: Get_, Do_, or Set_ with the argument text appended as
// given.
TEST(CommandLines, EveryFormTheProgramSends)
{
    using namespace kel::lines;
    EXPECT_EQ(get("Interval"), "Get_Interval");
    EXPECT_EQ(set("Salinity", "(35)"), "Set_Salinity(35)");
    EXPECT_EQ(run("CalAir"), "Do_CalAir");
    EXPECT_EQ(setInteger("Salinity", 0), "Set_Salinity(0)");
    // setFixed writes six decimals of the float's exact value, so 35.1f shows its binary error as
    // 35.099998.
    EXPECT_EQ(setFixed("Salinity", 0.0f), "Set_Salinity(0.000000)");
    EXPECT_EQ(setFixed("CalAirPressure", 1013.0f), "Set_CalAirPressure(1013.000000)");
    EXPECT_EQ(setFixed("Salinity", 35.1f), "Set_Salinity(35.099998)");
    EXPECT_EQ(setInterval(30), "Set_Interval(30)");
    // Negative intervals pass through unchanged, so no range is checked in this line form.
    EXPECT_EQ(setInterval(-5), "Set_Interval(-5)");
    EXPECT_STREQ(kGetInterval, "Get_Interval");
    EXPECT_STREQ(kProtectOn, "Set_Protect(1)");
}

TEST(CommandLines, NumbersKeepTheDecimalPointUnderACommaLocale)
{
    // The C locale's "%f" text of the largest case: every digit of the
    // exact value and six decimals (the run itself may be in a comma locale).
    char largest[64] = {};
    // to_chars writes this text in any locale. The 39 integer digits, the point and six decimals
    // fit in the 63 chars given, which leaves the last byte as the terminating zero.
    std::to_chars(largest, largest + sizeof largest - 1, double(3.0e38f), std::chars_format::fixed, 6);

    kel::test::CommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no comma locale could be loaded or generated";
    // A snprintf under the new locale shows that the C library itself now writes a comma, so the
    // checks below test something real.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    ASSERT_STREQ(probe, "0,500000");  // the fault these lines must not have
    using namespace kel::lines;
    EXPECT_EQ(setFixed("CalAirPressure", 1013.0f), "Set_CalAirPressure(1013.000000)");
    EXPECT_EQ(setFixed("Salinity", 35.5f), "Set_Salinity(35.500000)");
    EXPECT_EQ(setFixed("Salinity", -0.25f), "Set_Salinity(-0.250000)");
    // The float's exact value is not 3e38, so the expected text is built with to_chars rather than
    // written as a literal.
    EXPECT_EQ(setFixed("Salinity", 3.0e38f), "Set_Salinity(" + QByteArray(largest) + ")");

    // A field may have blanks around it, a leading '+', exponent form, or a single decimal comma;
    // for example "35,5" gives 35.5. A second separator, trailing text, inf and nan give no value.
    struct Case { const char* text; std::optional<double> value; };
    const Case fields[] = {
        {"1013", 1013.0}, {" 35.5 ", 35.5}, {"35,5", 35.5}, {"+2", 2.0}, {"-0.5", -0.5}, {"1e3", 1000.0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1,2,3", std::nullopt},
        {"1.5,2", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const Case& c : fields)
        EXPECT_EQ(kel::parseNumberField(c.text), c.value) << '"' << c.text << '"';
}
