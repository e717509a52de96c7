#include "control/calibration/CommandLines.h"

#include "control/calibration/NumberText.h"

namespace kel::lines {

QByteArray get(const QByteArray& property) { return "Get_" + property; }

QByteArray set(const QByteArray& property, const QByteArray& args) { return "Set_" + property + args; }

QByteArray run(const QByteArray& command) { return "Do_" + command; }

QList<QByteArray> protectedWrite(const QList<QByteArray>& lines)
{
    QList<QByteArray> sequence{kProtectOn};
    sequence += lines;
    sequence.append(kSave);
    return sequence;
}

QByteArray setInteger(const QByteArray& property, int value)
{
    return "Set_" + property + "(" + QByteArray::number(value) + ")";
}

QByteArray setFixed(const QByteArray& property, float value)
{
    // The text of C's "%f" (a float widened to double, six decimals), but
    // with a decimal point whatever the user's locale: the sensor reads no other.
    return "Set_" + property + "(" + fixedText(double(value), 6) + ")";
}

QByteArray setInterval(int seconds) { return setInteger("Interval", seconds); }

}  // namespace kel::lines
