#pragma once
// The one help routine of every window that answers F1 (the viewer, the
// command dialog, the calibration wizard): find the user manual, open it with
// the desktop's viewer for that kind of file, and only when no manual is found
// ask the user where it is.
//
// Where the manual is looked for, in order: the working directory
// ("kelview.html", then "kelview.chm"), then where the programs install it
// (beside the program, "../share/doc/kelview/" and "../share/kelview/" from
// the program's folder, which also covers a build tree).

#include "control/interface/KelExport.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace kel::help {

// File names of the manual, preferred first.
KELINTERFACE_EXPORT QStringList manualNames();
// Replaces the folders searched after the working directory (tests point it
// at a folder of their own); an empty list restores the installed places.
KELINTERFACE_EXPORT void setSearchDirs(const QStringList& dirs);
// Every path that is tried, in order.
KELINTERFACE_EXPORT QStringList candidatePaths();
// The first candidate that exists, or an empty string.
KELINTERFACE_EXPORT QString findManual();

// Opens a file in the desktop's viewer; true when it could be handed over.
using Opener = std::function<bool(const QUrl&)>;
// Replaces the opener (tests record the URL instead of starting a browser).
// An empty function restores QDesktopServices::openUrl.
KELINTERFACE_EXPORT void setOpener(Opener opener);

// F1: opens the manual, or asks "Help file not found. ..." and offers a file
// dialog. Returns true when a file was handed to the viewer. When the desktop
// has nothing to show the manual with, a message says so and gives its path,
// so the user can open it by other means.
KELINTERFACE_EXPORT bool showHelp(QWidget* owner);

// Makes F1 in `dialog` (whichever of its controls has the focus) show the
// manual with the dialog as owner.
KELINTERFACE_EXPORT void bindF1(QWidget* dialog);

}  // namespace kel::help
