#include "control/calibration/CommandLines.h"

#include <cstdio>

namespace kel::lines {

QByteArray get(const QByteArray& property) { return "Get_" + property; }

QByteArray set(const QByteArray& property, const QByteArray& args) { return "Set_" + property + args; }

QByteArray run(const QByteArray& command) { return "Do_" + command; }

QByteArray setInteger(const QByteArray& property, int value)
{
    return "Set_" + property + "(" + QByteArray::number(value) + ")";
}

QByteArray setFixed(const QByteArray& property, float value)
{
    // The C library's "%f": a float widened to double, six decimals.
    char text[400];  // "%f" of the largest float needs 47 characters
    std::snprintf(text, sizeof text, "%f", double(value));
    return "Set_" + property + "(" + text + ")";
}

QByteArray setInterval(int seconds) { return setInteger("Interval", seconds); }

}  // namespace kel::lines
