/*
 * Simulates an oxygen optode's settings and readings behind a line-based command protocol. A fixed
 * table gives each setting's name, value count, number kind, lock and defaults. The model keeps a
 * current and a saved copy of those values, and handleLine matches trimmed commands
 * case-insensitively, passing Set_ and Do_ bodies on to set() and doCommand(). A reading takes a
 * true saturation through the foil's Stern-Volmer phase, any foil drift and the PhaseCoef
 * polynomial back to a reported saturation, then scales it by the oxygen solubility.
 */
#include "simulator/SensorModel.h"

#include "simulator/OxygenSolubility.h"
#include "simulator/SimNumbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Whole values are checked to be integers and stored reformatted; Real values are stored as the
// text typed.
enum class Kind { Whole, Real };

// elements is the exact number of comma-separated values Set_ requires; isProtected settings need
// Protect set to 1 first.
struct Definition {
    const char* name;
    int elements;
    Kind kind;
    bool isProtected;
    QList<QByteArray> defaults;
};

// Catalogue order first, then the foil properties; Get_All answers in this order.
const std::vector<Definition>& definitions()
{
    // PhaseCoef's default offset and gain equal kFactoryOffset and kFactoryGain below, so an
    // undrifted foil reports its true saturation out of the box.
    static const std::vector<Definition> defs = {
        {"Protect", 1, Kind::Whole, false, {"0"}},
        {"PhaseCoef", 4, Kind::Real, true, {"-2.05000", "1.02000", "0.00000", "0.00000"}},
        {"TempCoef", 4, Kind::Real, true, {"27.3740", "-0.0320931", "2.98201E-06", "-9.50458E-09"}},
        {"FoilNo", 1, Kind::Whole, true, {"1206"}},
        {"C0Coef", 4, Kind::Real, true, {"5453.08", "-172.839", "3.31294", "-0.0257102"}},
        {"C1Coef", 4, Kind::Real, true, {"-295.004", "10.1093", "-0.210102", "0.00171447"}},
        {"C2Coef", 4, Kind::Real, true, {"6.74861", "-0.242716", "0.00536082", "-4.52941E-05"}},
        {"C3Coef", 4, Kind::Real, true, {"-0.0738121", "0.00276358", "-6.37601E-05", "5.57011E-07"}},
        {"C4Coef", 4, Kind::Real, true, {"0.000317044", "-1.22306E-05", "2.93216E-07", "-2.64391E-09"}},
        {"Salinity", 1, Kind::Real, false, {"0"}},
        {"CalAirPhase", 1, Kind::Real, true, {"30.1200"}},
        {"CalAirTemp", 1, Kind::Real, true, {"20.35"}},
        {"CalAirPressure", 1, Kind::Real, true, {"1013.25"}},
        {"CalZeroPhase", 1, Kind::Real, true, {"62.4100"}},
        {"CalZeroTemp", 1, Kind::Real, true, {"20.18"}},
        {"Interval", 1, Kind::Whole, false, {"2"}},
        {"Output", 1, Kind::Whole, false, {"0"}},
        {"f1", 1, Kind::Real, true, {"0.830000"}},
        {"f2", 1, Kind::Real, true, {"0.170000"}},
        {"K0Coef", 4, Kind::Real, true, {"0.0421", "-0.000318", "1.12E-05", "0"}},
        {"K1Coef", 4, Kind::Real, true, {"0.00218", "1.7E-05", "0", "0"}},
    };
    return defs;
}

// Linear and case-insensitive; nullptr for a name not in the table.
const Definition* definitionOf(const QByteArray& name)
{
    for (const auto& d : definitions())
        if (name.compare(d.name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// A number written in full (leading/trailing blanks allowed).
bool parseNumber(const QByteArray& text, double* value)
{
    const std::optional<double> v = simnum::parseWhole(text);
    if (!v)
        return false;
    *value = *v;
    return true;
}

// Phase of the sensing foil (degrees) in an oxygen-free solution at 20 °C, and the
// quenching constant that brings it to about 30 degrees in air-saturated water.
constexpr double kZeroPhase = 62.0;
// At 20 °C and 100 % saturation this gives 62 / 2.07 ≈ 29.95 degrees.
constexpr double kQuench = 1.07;
// The PhaseCoef the foil left the factory with: it maps the raw phase of an
// undrifted foil exactly onto the Stern-Volmer phase below.
constexpr double kFactoryOffset = -2.05;
constexpr double kFactoryGain = 1.02;
// Also the fallback when CalAirPressure is not a positive number.
constexpr double kStandardPressure = 1013.25;  // hPa: 100 % saturation in air

// Stern-Volmer phase at a saturation (%), with a slight temperature slope.
double zeroPhase(double temperature)
{
    // For example, at 25 °C this is 62 × 0.99 = 61.38 degrees.
    return kZeroPhase * (1.0 - 0.002 * (temperature - 20.0));
}

double sternVolmerPhase(double saturation, double temperature)
{
    return zeroPhase(temperature) / (1.0 + kQuench * saturation / 100.0);
}

} // namespace

// current_ takes every setting in table order, so find() returns non-null for any table name.
// saved_ is copied after Interval is set, so Load first returns to this state. The same seed gives
// the same swings.
SensorModel::SensorModel(QByteArray serial, int intervalSeconds, unsigned seed)
    : serial_(std::move(serial)), rng_(seed)
{
    for (const auto& d : definitions())
        current_.push_back({d.name, d.defaults});
    // Out-of-range requests are pulled in, not refused: -5 becomes 0 and 40000 becomes 32767.
    find("Interval")->values = {QByteArray::number(std::clamp(intervalSeconds, 0, 32767))};
    saved_ = current_;
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    tempPhase_ = phase(rng_);
    satPhase_ = phase(rng_);
}

QList<QByteArray> SensorModel::propertyNames()
{
    QList<QByteArray> names;
    for (const auto& d : definitions())
        names.append(d.name);
    return names;
}

bool SensorModel::isProtected(const QByteArray& name)
{
    const Definition* d = definitionOf(name);
    return d && d->isProtected;
}

// Case-insensitive, so Get_interval finds Interval.
SensorModel::Property* SensorModel::find(const QByteArray& name)
{
    for (auto& p : current_)
        if (name.compare(p.name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const SensorModel::Property* SensorModel::find(const QByteArray& name) const
{
    // Shares the one search; the result is only read through the const pointer.
    return const_cast<SensorModel*>(this)->find(name);
}

// An empty value list gives "" and so 0.
int SensorModel::interval() const
{
    return find("Interval")->values.value(0).toInt();
}

QList<QByteArray> SensorModel::property(const QByteArray& name) const
{
    const Property* p = find(name);
    return p ? p->values : QList<QByteArray>{};
}

QByteArray SensorModel::replyLine(const Property& p) const
{
    // Uses the stored spelling of the name, not the one the command typed.
    QByteArray line = p.name + '\t' + kModelNumber + '\t' + serial_;
    for (const auto& v : p.values)
        line += '\t' + v;
    return line + "\r\n";
}

SensorModel::Reply SensorModel::syntaxError() const
{
    // No prompt follows an error.
    return Reply{{QByteArray(kSyntaxError)}, false, false};
}

SensorModel::Reply SensorModel::accept(QList<QByteArray> lines) const
{
    lines.append(QByteArray(kPrompt));
    return Reply{std::move(lines), true, false};
}

SensorModel::Reply SensorModel::handleLine(const QByteArray& raw, double now)
{
    // Only the lowered copy is matched; the original case goes on to set(), so Real values keep
    // their text, such as "2.98201E-06".
    const QByteArray line = raw.trimmed();
    const QByteArray lower = line.toLower();

    if (lower == "get_all") {
        QList<QByteArray> lines;
        for (const auto& p : current_)
            lines.append(replyLine(p));
        return accept(lines);
    }
    if (lower == "save") {
        // Clearing Protect before copying means the kept settings are always locked, and the live
        // ones are locked too after a Save.
        find("Protect")->values = {"0"};
        saved_ = current_;
        return accept();
    }
    if (lower == "load") {
        // A Load reports an interval change only when the value actually differs.
        const int before = interval();
        current_ = saved_;
        Reply r = accept();
        r.intervalChanged = interval() != before;
        return r;
    }
    if (lower == "help") {
        return accept({
            "Commands:\r\n",
            "  Get_<name>              read a setting\r\n",
            "  Set_<name>(v1,...)      change a setting; most must be unlocked first\r\n",
            "  Do_<name>               run a sensor command\r\n",
            "  Get_All                 list every setting\r\n",
            "  Save                    keep the settings\r\n",
            "  Load                    go back to the kept settings\r\n",
        });
    }
    if (lower.startsWith("get_")) {
        const Property* p = find(line.mid(4));
        return p ? accept({replyLine(*p)}) : syntaxError();
    }
    if (lower.startsWith("set_"))
        return set(line.mid(4));
    if (lower.startsWith("do_"))
        return doCommand(lower.mid(3), now);
    return syntaxError();
}

SensorModel::Reply SensorModel::set(const QByteArray& body)
{
    // A negative result (no '(') and 0 (no name) are both refused. For example, "Interval(5)"
    // gives open = 8 and arguments body.mid(9, 1) = "5".
    const qsizetype open = body.indexOf('(');
    if (open <= 0 || !body.endsWith(')'))
        return syntaxError();
    Property* p = find(body.left(open).trimmed());
    if (!p)
        return syntaxError();
    const Definition* def = definitionOf(p->name);
    // "Name()" splits into one empty argument, which must still parse as a number.
    const QList<QByteArray> args = body.mid(open + 1, body.size() - open - 2).split(',');
    if (args.size() != def->elements)
        return syntaxError();
    // Protect itself is unprotected, so it can always be set to 1 to unlock the rest.
    if (def->isProtected && find("Protect")->values.value(0) != "1")
        return syntaxError();

    QList<QByteArray> values;
    for (const auto& a : args) {
        double v = 0;
        if (!parseNumber(a, &v))
            return syntaxError();
        // 2e9 keeps the stored integer within int, which interval() reads with toInt. For example,
        // "5.0" is stored as "5".
        if (def->kind == Kind::Whole) {
            if (v != std::floor(v) || std::fabs(v) > 2e9)
                return syntaxError();
            values.append(QByteArray::number(static_cast<qint64>(v)));
        } else {
            values.append(a.trimmed());
        }
    }
    // All checks finish before p->values is written, so a refused Set_ leaves the setting
    // unchanged.
    const int before = interval();
    if (p->name == "Protect" && values[0] != "0" && values[0] != "1")
        return syntaxError();
    if (p->name == "Interval" && (values[0].toLongLong() < 0 || values[0].toLongLong() > 32767))
        return syntaxError();
    p->values = values;
    Reply r = accept();
    // A Set_Interval is reported even when it sets the same value.
    r.intervalChanged = interval() != before || p->name == "Interval";
    return r;
}

SensorModel::Reply SensorModel::doCommand(const QByteArray& name, double now)
{
    std::normal_distribution<double> jitter(0.0, 0.02);
    // Both values use the current noise without advancing it; only "sample" advances it, through
    // measurementLine.
    const double temperature = temperatureAt(now);
    const double raw = rawPhase(trueSaturationAt(now), temperature);
    if (name == "sample")
        return accept({measurementLine(now)});
    if (name == "calair") {
        // Stores a protected setting without checking Protect.
        find("CalAirPhase")->values = {simnum::fixed(raw + jitter(rng_), 4)};
        find("CalAirTemp")->values = {simnum::fixed(temperature, 2)};
        return accept();
    }
    if (name == "calzero") {
        find("CalZeroPhase")->values = {simnum::fixed(raw + jitter(rng_), 4)};
        find("CalZeroTemp")->values = {simnum::fixed(temperature, 2)};
        return accept();
    }
    // For example, phases of 30 in air and 62 with no oxygen, both at 20 °C and 1013.25 hPa,
    // target 29.952 and 62. That gives gain 32.048 / 32 ≈ 1.0015 and offset ≈ -0.094.
    if (name == "calibrate") {
        // A straight line from the two recorded raw phases onto the phases the
        // foil should show there: air saturation at the calibration pressure,
        // and none, each at the temperature it was recorded at.
        const double air = simnum::leading(find("CalAirPhase")->values.value(0));
        const double zero = simnum::leading(find("CalZeroPhase")->values.value(0));
        const double airTemp = simnum::leading(find("CalAirTemp")->values.value(0));
        const double zeroTemp = simnum::leading(find("CalZeroTemp")->values.value(0));
        double pressure = simnum::leading(find("CalAirPressure")->values.value(0));
        if (!(pressure > 0.0))
            pressure = kStandardPressure;
        const double targetAir = sternVolmerPhase(100.0 * pressure / kStandardPressure, airTemp);
        const double targetZero = zeroPhase(zeroTemp);
        double gain = 1.0;
        // Within one degree of each other the two phases give no usable slope, so the gain stays
        // 1. Otherwise it is held to 0.7–1.3.
        if (std::fabs(zero - air) > 1.0)
            gain = std::clamp((targetZero - targetAir) / (zero - air), 0.7, 1.3);
        const double offset = targetAir - gain * air;
        // The quadratic and cubic terms are zeroed, leaving a straight line for
        // reportedSaturation.
        find("PhaseCoef")->values = {simnum::fixed(offset, 5), simnum::fixed(gain, 5), "0.00000", "0.00000"};
        return accept();
    }
    if (name == "test") {
        const QByteArray head = QByteArray(kModelNumber) + '\t' + serial_ + '\t';
        return accept({
            head + "TestPhase\t" + simnum::fixed(raw, 3) + "\r\n",
            head + "TestAmplitude\t" + simnum::fixed(612.0 + 5.0 * jitter(rng_), 1) + "\r\n",
            head + "TestTemperature\t" + simnum::fixed(temperature, 2) + "\r\n",
            head + "TestResult\tOK\r\n",
        });
    }
    return syntaxError();
}

// Changes only the raw phase, so readings stay off until Do_calibrate fits PhaseCoef to the
// drifted foil.
void SensorModel::setFoilDrift(double gain, double offset)
{
    foilGain_ = gain;
    foilOffset_ = offset;
}

double SensorModel::rawPhase(double saturation, double temperature) const
{
    // Inverts the factory line. A Stern-Volmer phase of 29.95 gives (29.95 + 2.05) / 1.02 ≈ 31.37,
    // which the default PhaseCoef maps back to 29.95.
    const double fitted = (sternVolmerPhase(saturation, temperature) - kFactoryOffset) / kFactoryGain;
    return foilGain_ * fitted + foilOffset_;
}

double SensorModel::reportedSaturation(double raw, double temperature) const
{
    // The sensor's own arithmetic: PhaseCoef's polynomial, then Stern-Volmer
    // solved for the saturation. Coefficients that are no numbers count as 0.
    const QList<QByteArray> coef = find("PhaseCoef")->values;
    // Horner's rule with coef[0] as the constant term, over however many values PhaseCoef holds.
    double phase = 0.0;
    for (qsizetype i = coef.size() - 1; i >= 0; --i)
        phase = phase * raw + simnum::leading(coef[i]);
    // A nonsense PhaseCoef gives nonsense readings, but finite ones.
    phase = std::max(phase, 1.0);
    // Stern-Volmer solved for the saturation. For example, at 20 °C a phase of 29.95 gives 100 ×
    // (62 / 29.95 − 1) / 1.07 ≈ 100 %.
    const double saturation = 100.0 * (zeroPhase(temperature) / phase - 1.0) / kQuench;
    return std::clamp(saturation, -100.0, 1000.0);
}

double SensorModel::temperatureAt(double now) const
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // A slow swing (an hour) plus a little noise, kept to the range of a lab tank.
    return std::clamp(18.5 + 2.5 * std::sin(twoPi * now / 3600.0 + tempPhase_) + tempNoise_, 15.0, 22.0);
}

double SensorModel::trueSaturationAt(double now) const
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // AirSaturated and Sample share the final line, using the saturation the solution was given.
    switch (solution_.kind) {
    case SensorSolution::Kind::Tank:
        // Forty-minute swings plus noise, within what an aerated tank holds.
        return std::clamp(96.0 + 4.0 * std::sin(twoPi * now / 2400.0 + satPhase_) + satNoise_, 90.0, 102.0);
    case SensorSolution::Kind::ZeroOxygen:
        // A well-made zero solution holds next to nothing.
        return std::fabs(satNoise_) * 0.05;
    case SensorSolution::Kind::AirSaturated:
    case SensorSolution::Kind::Sample:
        break;
    }
    return std::max(0.0, solution_.saturation + satNoise_ * 0.1);
}

SensorModel::Readings SensorModel::readingsAt(double now) const
{
    const double temperature = temperatureAt(now);
    const double saturation = reportedSaturation(rawPhase(trueSaturationAt(now), temperature), temperature);
    const double salinity = simnum::leading(find("Salinity")->values.value(0));
    // The saturation fraction times the solubility at the sensor's temperature and its Salinity
    // setting, so a wrong Salinity skews only the µM value.
    const double oxygen = saturation / 100.0 * oxygenSolubilityMicromolar(temperature, salinity);
    return {oxygen, saturation, temperature};
}

QByteArray SensorModel::measurementLine(double now)
{
    std::normal_distribution<double> tempStep(0.0, 0.01), satStep(0.0, 0.08);
    // Each step keeps 90 % of the old noise and adds a small random step, so the noise wanders
    // slowly within ±0.3 °C and ±1.5 %. Between measurement lines, every other reading sees the
    // same noise.
    tempNoise_ = std::clamp(0.9 * tempNoise_ + tempStep(rng_), -0.3, 0.3);
    satNoise_ = std::clamp(0.9 * satNoise_ + satStep(rng_), -1.5, 1.5);
    const Readings r = readingsAt(now);
    QByteArray line = "MEASUREMENT\t" + QByteArray(kModelNumber) + '\t' + serial_
        + "\tOxygen:\t" + simnum::fixed(r.oxygen, 2)
        + "\tSaturation:\t" + simnum::fixed(r.saturation, 2)
        + "\tTemperature:\t" + simnum::fixed(r.temperature, 2);
    // An optional NUL byte goes in before the CRLF.
    if (nulInMeasurement_)
        line += '\0';
    return line + "\r\n";
}
