#pragma once
// The viewer's user settings: "Software\KelView" of the user, its own file on
// Linux and macOS, the registry key itself on Windows.

#include <QSettings>

inline QSettings viewerSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
}
