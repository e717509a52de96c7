// Every help text the command dialog shows, compared whole against its
// wording: a single changed character (a typo mended, a sign swapped, a line
// break lost) shows the user a text that is not the sensor's.
#include "control/calibration/CCommandCatalogue.h"
#include "control/calibration/CPropertyCatalogue.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Pairs a catalogue position with the exact expected text; the index is passed both to the help
// lookup and to the name lookup, so a failure names the entry it concerns. The text is a char16_t
// literal, so characters outside ASCII, such as U+00B0, are given exactly rather than through a
// narrow-string encoding.
struct IndexedText {
    int index;
    const char16_t* text;
};

// Keys an expected text by command name instead of position, for the lookups that BareCommandHelp
// takes by name; the same name labels a failing check.
struct NamedText {
    const char* name;
    const char16_t* text;
};

// Cases are listed in index order from 0 to 16, one for each property. Every text is compared
// whole, including its CRLF breaks and tabs, so a difference in any single character fails.
TEST(HelpTexts, EveryPropertyHelpWordForWord)
{
    // The degree sign U+00B0 in TempCoef, the masculine ordinal U+00BA in the
    // two calibration temperatures; no line break after the last line.
    const IndexedText cases[] = {
        {0, // Protect
         u"Property protection setting.\r\n"
         u"\r\n"
         u"Before protected properties can be changed, this property must be set to 1.\r\n"
         u"Note that KelView automatically sets this property to 1 if the user tries to set a protected property.\r\n"
         u"It shall thus not be neccessary for the user to set this property."},
        {1, // PhaseCoef
         u"PhaseCoef\r\n"
         u"\r\n"
         u"This property contains coefficients for a third degree polynomial used prior to the modified Stern-Volmer equation. The user should not modify this property, it is updated by the sensor during calibration."},
        {2, // TempCoef
         u"TempCoef\r\n"
         u"\r\n"
         u" The temperature in degrees Celsius (\u00B0C) is calculated by use of a polynomial with coefficients equal to the TempCoef elements. The coefficients are found in the Calibration Certificate. This property should normally not be modified by the user."},
        {3, // FoilNo
         u"Foil batch number identifies the sensing foil.\r\n"
         u"\r\n"
         u"This number shall normally not be modified by the user. The coefficients are found in the Calibration Certificate for the Sensing Foil"},
        {4, // C0Coef
         u"C0 Coefficient\r\n"
         u"\r\n"
         u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil."},
        {5, // C1Coef
         u"C1 Coefficient\r\n"
         u"\r\n"
         u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil."},
        {6, // C2Coef
         u"C2 Coefficient\r\n"
         u"\r\n"
         u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil."},
        {7, // C3Coef
         u"C3 Coefficient\r\n"
         u"\r\n"
         u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil."},
        {8, // C4Coef
         u"C4 Coefficient\r\n"
         u"\r\n"
         u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil."},
        {9, // Salinity
         u"Salinity setting.\r\n"
         u"\r\n"
         u"If the sensor will be used in an environment where the salinity is relativly constant (within plus/minus 1 ptt) this property should be set to the true value. Else, the salinity property should be set to zero. The salinity then have to be measured in parallel (with for example a conductivity sensors) with the oxygen measurements and a salinity correction have to be made on the measured oxygen data. The formulas for how to make such a correction are given in the manual."},
        {10, // CalAirPhase
         u"Uncompensated phase measurement at calibration point in air\r\n"
         u"\r\n"
         u"This property is updated during calibration of the sensor and shall normally not be modified by the user."},
        {11, // CalAirTemp
         u"Temperature measurement in \u00BAC at calibration point in air.\r\n"
         u"\r\n"
         u"This property is updated during calibration of the sensor and shall normally not be modified by the user."},
        {12, // CalAirPressure
         u"Air pressure in hPa at calibration point in air.\r\n"
         u"\r\n"
         u"This property is updated during calibration of the sensor and shall normally not be modified by the user."},
        {13, // CalZeroPhase
         u"Uncompensated phase measurement at calibration point in zero solution.\r\n"
         u"\r\n"
         u"This property is updated during calibration of the sensor and shall normally not be modified by the user."},
        {14, // CalZeroTemp
         u"Temperature measurement in \u00BAC at calibration point in zero solution.\r\n"
         u"\r\n"
         u"This property is updated during calibration of the sensor and shall normally not be modified by the user."},
        {15, // Interval
         u"Sampling Interval in seconds\r\n"
         u"\r\n"
         u"Normally, the user should use the program menu (DAQ Setting->Sample Interval) for setting of the interval"},
        {16, // Output
         u"Output setting.\r\n"
         u"\r\n"
         u"Output\t= -2:\tOxygen saturation presented on the PX44 output\r\n"
         u"Output\t= -1:\tOxygen concentration presented on the PX44 output\r\n"
         u"Output\t= 0:\tNormal RS232 output\r\n"
         u"Output\t= 1:\tComprehensive RS232 output\r\n"
         u"Output\t= 100:\tNormal RS232 output but with all text removed\r\n"
         u"Output\t= 101:\tComprehensive RS232 output but with all text removed\r\n"
         u"Output\t= -100:\tTest mode, fixed reading\r\n"
         u"Output\t=-103:\tCompensated Phase measurement\r\n"
         u"Output\t= -101:\tFor 4837. Outputs are Oxygen Concentration and Temperature\r\n"
         u"Output\t= -102:\tFor 4837. Outputs are Oxygen Saturation and Temperature\r\n"
         u"Output\t= -110:\tFor 4837. Test mode\r\n"
         u"Output\t= -111:\tFor 4837. Test mode"},
    };
    // A default-constructed catalogue needs no setup before its texts are read.
    const CPropertyCatalogue catalogue;
    // The 17 cases must match PropertyCount before any text is compared, so a property added to
    // the catalogue without a case here stops the test instead of going unchecked. The count is
    // converted to std::size_t because std::size returns an unsigned type.
    ASSERT_EQ(std::size(cases), std::size_t(catalogue.PropertyCount()));
    // EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run reports
    // every differing text. The property name streamed after the check tells which index failed.
    // QString::fromUtf16 turns the literal into a QString, so the comparison is between two
    // QStrings.
    for (const IndexedText& c : cases)
        EXPECT_EQ(catalogue.PropertyHelp(c.index), QString::fromUtf16(c.text))
            << catalogue.PropertyName(c.index).constData();
}

// Same pattern as the property test, for the five indexed commands at positions 0 to 4.
TEST(HelpTexts, EveryCommandHelpWordForWord)
{
    // The expected wording is kept character for character as the catalogue holds it. For example,
    // the Calibrate text breaks its line before the full stop that opens its second line, and the
    // Test text joins two words with no space between them.
    const IndexedText cases[] = {
        {0, // Sample
         u"Use this command to execute a single oxygen measurement."},
        {1, // Calibrate
         u"This command execute the calibration function\r\n"
         u". Normally, the user should use the calibration wizard found under the tools menu to calibrate the sensor instead of calibration the sensor manually"},
        {2, // CalAir
         u"This command causes the sensor to collect calibration data in air.\r\n"
         u"This command is normally not executed by the user."},
        {3, // CalZero
         u"This command causes the sensor to collect calibration data in zero solution.\r\n"
         u"This command is normally not executed by the user."},
        {4, // Test
         u"This command execute a test function.\r\n"
         u"See the sensor manual for instructions regarding how to interpret the resultof the test. This command is normally not excuted by the user."},
    };
    // Default-constructed, like the property catalogue above.
    const CCommandCatalogue catalogue;
    // Five cases against CommandCount: a command added or removed in the catalogue fails here
    // before any help text is compared.
    ASSERT_EQ(std::size(cases), std::size_t(catalogue.CommandCount()));
    // Each mismatch is reported with the command's name so a failing index is identifiable without
    // counting cases.
    for (const IndexedText& c : cases)
        EXPECT_EQ(catalogue.CommandHelp(c.index), QString::fromUtf16(c.text))
            << catalogue.CommandName(c.index).constData();
}

// These commands are looked up by name through BareCommandHelp rather than by index. There is no
// count check here, so a bare command missing from this list is not compared at all.
TEST(HelpTexts, EveryBareCommandHelpWordForWord)
{
    // The leading space after the blank line in the Get_All and Load texts is part of the expected
    // wording and must stay.
    const NamedText cases[] = {
        {"Get_All",
         u"Get All Properties.\r\n"
         u"\r\n"
         u" Causes the sensor to return all properties."},
        {"Save",
         u"Store current settings.\r\n"
         u"\r\n"
         u"A modified property will not be effective before the Save command is executed. Note that KelView automatically runs the Save command after a property has been modified."},
        {"Load",
         u"Load stored settings\r\n"
         u"\r\n"
         u" Run this command to make the current sensor setting effective. It should not be neccessary to use this command when setting up the sensor by use of KelView."},
        {"Help",
         u"Print help information"},
    };
    // A fresh catalogue instance, independent of the one in the indexed command test.
    const CCommandCatalogue catalogue;
    // The name itself is streamed on failure, since these cases have no index to print.
    for (const NamedText& c : cases)
        EXPECT_EQ(catalogue.BareCommandHelp(c.name), QString::fromUtf16(c.text)) << c.name;
}

}  // namespace
