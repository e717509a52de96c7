#pragma once
// The viewer program: reads its command line, starts the built-in simulated
// sensor when asked, creates the document and the main window with its
// control, and runs until the window closes.
//
// Command line: `--simulate` (the built-in simulated sensor, no port
// question), `--port DEV` (a device path or a port number, no port
// question), `-h/--help`, `-V/--version`, and recordings to review (LOG...:
// .kel logs or CSV files; the window opens on them, no port is opened and no
// contact made). Without a device the control asks for the port.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCoreApplication;

struct ViewerOptions {
    bool simulate = false;
    QString port;
    QStringList logs;
};

class CKelViewApp {
public:
    // Parses the program's arguments. Returns the exit status when the
    // program should end at once (help, version, a usage error printed on
    // stderr), else nothing and fills `options`.
    static std::optional<int> ParseCommandLine(const QStringList& arguments, ViewerOptions* options);

    // Runs the viewer; returns the program's exit status.
    static int Run(const ViewerOptions& options);
};
