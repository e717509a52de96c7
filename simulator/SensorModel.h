#pragma once
// The simulated optode's behaviour with no I/O attached: its stored
// properties, how it answers one command line, and the readings it reports at
// a given simulated time. SensorSimulator feeds it lines from the pty and
// writes out what it returns; tests can drive it directly.
//
// Protocol choices (other tests rely on them):
// - Every reply line ends in CR LF. A reply line is the name, TAB, "4821",
//   TAB, the serial number, TAB, the values separated by TAB.
// - An accepted command is followed by the prompt line "#\r\n" (after its
//   reply lines). A refused or unknown command gets the single line
//   "SYNTAX ERROR\r\n" and NO prompt.
// - Protected properties: PhaseCoef, TempCoef, FoilNo, C0Coef..C4Coef,
//   CalAirPhase, CalAirTemp, CalAirPressure, CalZeroPhase, CalZeroTemp and
//   the foil properties f1, f2, K0Coef, K1Coef. Their Set_ is refused unless
//   Protect is 1. Protect, Salinity, Interval and Output are always writable.
// - Set_ needs exactly the property's element count, each a number; Protect,
//   FoilNo, Interval and Output take whole numbers (Protect 0 or 1, Interval
//   0..32767). Values are stored as sent (trimmed) and reported back as such.
// - Save stores all properties and sets Protect back to 0; Load restores the
//   stored set. Every Set_ takes effect at once.
// - Readings come from the foil's raw phase in the solution the sensor sits
//   in (setSolution), turned into saturation through PhaseCoef: a foil whose
//   response has drifted (setFoilDrift) reads wrong until it is calibrated.
// - Do_CalAir / Do_CalZero record the raw phase and temperature of whatever
//   the sensor sits in at the time (it trusts the user to have put it in the
//   air-saturated / zero-oxygen solution); Do_Calibrate fits PhaseCoef
//   (offset, gain) so that these two phases read as the air saturation at
//   CalAirPressure and as 0 %. None needs Protect.
// - Numbers are written and read with a decimal point whatever the locale.
// - Do_Test answers four lines that begin with "4821"; Help answers plain
//   text lines that carry no property name (the program's triggers skip them).
// - Command names are matched ignoring letter case.

#include "simulator/SensorSolution.h"

#include <QByteArray>
#include <QList>

#include <random>
#include <vector>

class SensorModel {
public:
    static constexpr const char* kModelNumber = "4821";
    static constexpr const char* kSyntaxError = "SYNTAX ERROR\r\n";
    static constexpr const char* kPrompt = "#\r\n";

    SensorModel(QByteArray serial, int intervalSeconds, unsigned seed);

    struct Reply {
        QList<QByteArray> lines;   // each with its CR LF; the prompt last when accepted
        bool accepted = false;
        bool intervalChanged = false;
    };
    // Handles one command line (without its line end) at simulated time `now` (s).
    Reply handleLine(const QByteArray& line, double now);

    // One measurement line at simulated time `now`; moves the random drift on.
    QByteArray measurementLine(double now);
    // With this set, each measurement line carries a NUL byte right after the
    // temperature value, before its CR LF.
    void setNulInMeasurement(bool on) { nulInMeasurement_ = on; }

    // The solution the sensor sits in from now on.
    void setSolution(const SensorSolution& solution) { solution_ = solution; }
    SensorSolution solution() const { return solution_; }
    // The foil's raw phase departs from the response its PhaseCoef was fitted
    // to: raw = gain * fitted + offset. (1, 0), the default, reads true.
    void setFoilDrift(double gain, double offset);

    int interval() const;
    // Values of a property (name matched ignoring case); empty for an unknown name.
    QList<QByteArray> property(const QByteArray& name) const;
    // The 17 catalogue properties then f1, f2, K0Coef, K1Coef: Get_All's order.
    static QList<QByteArray> propertyNames();
    static bool isProtected(const QByteArray& name);

    struct Readings { double oxygen; double saturation; double temperature; };
    // What the sensor reports at `now`.
    Readings readingsAt(double now) const;
    // The foil's raw phase (degrees) at a true saturation and temperature.
    double rawPhase(double saturation, double temperature) const;

private:
    struct Property { QByteArray name; QList<QByteArray> values; };
    Property* find(const QByteArray& name);
    const Property* find(const QByteArray& name) const;
    QByteArray replyLine(const Property& p) const;
    Reply syntaxError() const;
    Reply accept(QList<QByteArray> lines = {}) const;
    Reply set(const QByteArray& body);
    Reply doCommand(const QByteArray& name, double now);
    double trueSaturationAt(double now) const;
    double temperatureAt(double now) const;
    double reportedSaturation(double raw, double temperature) const;

    QByteArray serial_;
    std::vector<Property> current_;
    std::vector<Property> saved_;
    std::mt19937 rng_;
    double tempPhase_ = 0;     // phases of the slow drifts, from the seed
    double satPhase_ = 0;
    double tempNoise_ = 0;     // small mean-reverting random walks
    double satNoise_ = 0;
    bool nulInMeasurement_ = false;
    SensorSolution solution_;
    double foilGain_ = 1.0;
    double foilOffset_ = 0.0;
};
