#pragma once
// Every form of command line the program sends, in one place. The link adds
// the CR LF terminator; these are the bare texts.

#include <QByteArray>
#include <QList>

namespace kel::lines {

QByteArray get(const QByteArray& property);                         // "Get_" + name
QByteArray set(const QByteArray& property, const QByteArray& args); // "Set_" + name + args
QByteArray run(const QByteArray& command);                          // "Do_" + name
QByteArray setInteger(const QByteArray& property, int value);       // "Set_%s(%d)"
QByteArray setFixed(const QByteArray& property, float value);       // "Set_%s(%f)", six decimals
QByteArray setInterval(int seconds);                                // "Set_Interval(%d)"

inline constexpr const char* kGetInterval = "Get_Interval";
inline constexpr const char* kGetAll = "Get_All";
inline constexpr const char* kSave = "Save";
inline constexpr const char* kLoad = "Load";
inline constexpr const char* kHelp = "Help";
inline constexpr const char* kProtectOn = "Set_Protect(1)";

// A write the sensor keeps: unlocked with "Set_Protect(1)", the lines, then
// "Save" so the new values outlast a power cut.
QList<QByteArray> protectedWrite(const QList<QByteArray>& lines);

// The pause between two lines of a sequence, in milliseconds: the sensor
// reads one line at a time and drops what arrives while it stores one.
inline constexpr int kLinePauseMs = 20;

}  // namespace kel::lines
