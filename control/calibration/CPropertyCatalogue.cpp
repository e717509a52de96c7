// The sensor's property catalogue. Help texts are the sensor manual's wording,
// kept byte for byte (note the two different signs: ° in TempCoef, º in the
// calibration temperatures).
#include "control/calibration/CPropertyCatalogue.h"

#include <array>

namespace {

// A property's wire name and how many values it holds: 1 for a single setting, 4 for a coefficient
// set.
struct Property {
    const char* name;
    int elements;
};

// The position is the index every lookup takes and the one the command dialog stores with each
// list entry; kHelp below is read by the same index, so an entry added or moved here has to be
// added or moved there too.
constexpr std::array<Property, CPropertyCatalogue::kCount> kProperties{{
    {"Protect", 1},      {"PhaseCoef", 4},    {"TempCoef", 4},     {"FoilNo", 1},
    {"C0Coef", 4},       {"C1Coef", 4},       {"C2Coef", 4},       {"C3Coef", 4},
    {"C4Coef", 4},       {"Salinity", 1},     {"CalAirPhase", 1},  {"CalAirTemp", 1},
    {"CalAirPressure", 1}, {"CalZeroPhase", 1}, {"CalZeroTemp", 1}, {"Interval", 1},
    {"Output", 1},
}};

// Help texts in the same order as kProperties; UTF-16 literals keep the degree and ordinal signs
// as they are, without a Latin-1 round trip, and the index comments name the property each string
// belongs to.
const char16_t* const kHelp[CPropertyCatalogue::kCount] = {
    // 0 Protect
    u"Property protection setting.\r\n"
    u"\r\n"
    u"Before protected properties can be changed, this property must be set to 1.\r\n"
    u"Note that KelView automatically sets this property to 1 if the user tries to set a protected property.\r\n"
    u"It shall thus not be neccessary for the user to set this property.",
    // 1 PhaseCoef
    u"PhaseCoef\r\n"
    u"\r\n"
    u"This property contains coefficients for a third degree polynomial used prior to the modified Stern-Volmer equation. The user should not modify this property, it is updated by the sensor during calibration.",
    // 2 TempCoef
    u"TempCoef\r\n"
    u"\r\n"
    u" The temperature in degrees Celsius (°C) is calculated by use of a polynomial with coefficients equal to the TempCoef elements. The coefficients are found in the Calibration Certificate. This property should normally not be modified by the user.",
    // 3 FoilNo
    u"Foil batch number identifies the sensing foil.\r\n"
    u"\r\n"
    u"This number shall normally not be modified by the user. The coefficients are found in the Calibration Certificate for the Sensing Foil",
    // 4 C0Coef
    u"C0 Coefficient\r\n"
    u"\r\n"
    u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil.",
    // 5 C1Coef
    u"C1 Coefficient\r\n"
    u"\r\n"
    u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil.",
    // 6 C2Coef
    u"C2 Coefficient\r\n"
    u"\r\n"
    u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil.",
    // 7 C3Coef
    u"C3 Coefficient\r\n"
    u"\r\n"
    u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil.",
    // 8 C4Coef
    u"C4 Coefficient\r\n"
    u"\r\n"
    u"Each batch of sensing foils is delivered with calibration data describing the behaviour with respect to oxygen concentration and temperature. Only when changing the sensing foil this property should be updated. The coefficients are found in the Calibration Certificate for the Sensing Foil.",
    // 9 Salinity
    u"Salinity setting.\r\n"
    u"\r\n"
    u"If the sensor will be used in an environment where the salinity is relativly constant (within plus/minus 1 ptt) this property should be set to the true value. Else, the salinity property should be set to zero. The salinity then have to be measured in parallel (with for example a conductivity sensors) with the oxygen measurements and a salinity correction have to be made on the measured oxygen data. The formulas for how to make such a correction are given in the manual.",
    // 10 CalAirPhase
    u"Uncompensated phase measurement at calibration point in air\r\n"
    u"\r\n"
    u"This property is updated during calibration of the sensor and shall normally not be modified by the user.",
    // 11 CalAirTemp
    u"Temperature measurement in ºC at calibration point in air.\r\n"
    u"\r\n"
    u"This property is updated during calibration of the sensor and shall normally not be modified by the user.",
    // 12 CalAirPressure
    u"Air pressure in hPa at calibration point in air.\r\n"
    u"\r\n"
    u"This property is updated during calibration of the sensor and shall normally not be modified by the user.",
    // 13 CalZeroPhase
    u"Uncompensated phase measurement at calibration point in zero solution.\r\n"
    u"\r\n"
    u"This property is updated during calibration of the sensor and shall normally not be modified by the user.",
    // 14 CalZeroTemp
    u"Temperature measurement in ºC at calibration point in zero solution.\r\n"
    u"\r\n"
    u"This property is updated during calibration of the sensor and shall normally not be modified by the user.",
    // 15 Interval
    u"Sampling Interval in seconds\r\n"
    u"\r\n"
    u"Normally, the user should use the program menu (DAQ Setting->Sample Interval) for setting of the interval",
    // 16 Output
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
    u"Output\t= -111:\tFor 4837. Test mode",
};

// Shared range check: any index below 0 or from 17 up, including -1 for an empty pick, takes the
// fallback result of each lookup.
bool inRange(int index) { return index >= 0 && index < CPropertyCatalogue::kCount; }

}  // namespace

QByteArray CPropertyCatalogue::PropertyName(int index) const
{
    // A copy of the literal, so index 9 gives "Salinity".
    return inRange(index) ? QByteArray(kProperties[index].name) : QByteArray();
}

int CPropertyCatalogue::ElementCount(int index) const
{
    // 0 stands for an unknown index; ArgumentText then gives an empty text and the dialog's
    // element enabling leaves its fields as they are.
    return inRange(index) ? kProperties[index].elements : 0;
}

QString CPropertyCatalogue::PropertyHelp(int index) const
{
    // Unlike the name lookup, an unknown index yields visible text, so the help panel shows
    // "Invalid property" rather than going blank when no property is picked.
    return inRange(index) ? QString::fromUtf16(kHelp[index]) : QStringLiteral("Invalid property");
}

QByteArray CPropertyCatalogue::ArgumentText(int index, const QByteArray& e1, const QByteArray& e2,
                                            const QByteArray& e3, const QByteArray& e4) const
{
    // The property's own element count picks the form, not how many texts are filled in: PhaseCoef
    // (4) with "1", "2", "3", "4" gives "(1,2,3,4)", and Salinity (1) gives "(35)" from e1 alone,
    // dropping e2 to e4.
    switch (ElementCount(index)) {
    case 1:
        // Texts go in as typed, without trimming or checks, so an empty e1 gives "()".
        return "(" + e1 + ")";
    case 4:
        return "(" + e1 + "," + e2 + "," + e3 + "," + e4 + ")";
    default:
        // An unknown index has count 0 and gives an empty text, so the caller's line ends at the
        // property name.
        return {};
    }
}

QByteArray CPropertyCatalogue::SetLine(const QList<QByteArray>& row) const
{
    // row[0] is the name and the remaining one to four texts are the values, used as given with no
    // lookup in the catalogue.
    if (row.size() < 2 || row.size() > 5)
        return "INVALID_PROP";
    // {"Salinity", "35"} gives "Set_Salinity(35)" and {"PhaseCoef", "1", "2", "3", "4"} gives
    // "Set_PhaseCoef(1,2,3,4)".
    QByteArray line = "Set_" + row[0] + "(";
    for (qsizetype i = 1; i < row.size(); ++i) {
        // A comma goes before every value but the first, so the list never starts or ends with
        // one.
        if (i > 1)
            line += ',';
        line += row[i];
    }
    return line + ")";
}
