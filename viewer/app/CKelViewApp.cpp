/*
 * Turns the command line into ViewerOptions and then runs the viewer. Run starts the simulated
 * sensor when asked, hands its device path or the given port, plus any logs, to the main frame,
 * and creates, shows and runs that frame under the Qt event loop. A signal watcher shares the flag
 * `interrupted` with Run, so SIGINT and SIGTERM close dialogs and end the program with status 0.
 * ParseCommandLine runs first; when it returns a status, Run is not called.
 */
#include "viewer/app/CKelViewApp.h"

#include "viewer/app/CKelViewDoc.h"
#include "viewer/app/CMainFrame.h"
#include "cli/Arguments.h"
#include "cli/SignalWatcher.h"
#include "simulator/SensorSimulator.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <cstdio>

namespace {

// These three values are the exit statuses the --help text promises.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void printOut(const QString& text)
{
    // The text is converted to the locale's encoding and written without an added newline, so
    // callers end their own lines.
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

void printErr(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

void failureBox(const QString& text)
{
    // The box has no parent because it is shown when no main window exists.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("KelView"), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

std::optional<int> CKelViewApp::ParseCommandLine(const QStringList& arguments, ViewerOptions* options)
{
    // The house's parser, so "-port" is "--port" here as in every program.
    // The device's name stays text: the serial port takes it as such.
    cli::CommandLine parser;
    parser.setApplicationDescription(
        QStringLiteral("KelView, the support program of the oxygen optode: live charts, a table of the\n"
                       "current values, the lines exchanged with the sensor, logging, the sensor's\n"
                       "commands and its two-point calibration."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Use the built-in simulated sensor (no port question)."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Use the sensor on DEV, a device path (/dev/ttyUSB0) or a port "
                                                 "number (3 or COM3), without the port question."),
                                  QStringLiteral("DEV"));
    parser.addOptions({help, version, simulate, port});
    parser.addPositionalArgument(QStringLiteral("LOG"),
                                 QStringLiteral("Measurement logs (.kel) or CSV files to review; files of one sensor "
                                                "are joined in time order. No port is opened."),
                                 QStringLiteral("[LOG...]"));
    // For example, an unknown option or a missing value ends here with status 2.
    if (!parser.parse(arguments)) {
        printErr(QStringLiteral("kelview: %1\nTry 'kelview --help' for more information.\n").arg(parser.errorText()));
        return kExitUsage;
    }
    // The checks run in this order and the first one that applies decides, so --help wins over any
    // conflict that follows it.
    if (parser.isSet(help)) {
        printOut(parser.helpText()
                 + QStringLiteral("\nWithout --simulate, --port or logs the program asks for the sensor's port.\n"
                                  "Exit status: 0 when the window was closed, 1 when the sensor control\n"
                                  "could not be created, 2 for a usage error.\n"));
        return kExitOk;
    }
    if (parser.isSet(version)) {
        printOut(QStringLiteral("kelview %1\n").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    options->logs = parser.positionalArguments();
    // For example, `kelview --port 3 a.kel` is refused with status 2.
    if (!options->logs.isEmpty() && (parser.isSet(simulate) || parser.isSet(port))) {
        printErr(QStringLiteral("kelview: logs to review exclude --simulate and --port\n"
                                "Try 'kelview --help' for more information.\n"));
        return kExitUsage;
    }
    if (parser.isSet(simulate) && parser.isSet(port)) {
        printErr(QStringLiteral("kelview: --simulate and --port exclude each other\n"
                                "Try 'kelview --help' for more information.\n"));
        return kExitUsage;
    }
    options->simulate = parser.isSet(simulate);
    options->port = parser.value(port);
    // Catches an explicit empty value such as `--port ""`. An unset option leaves the port empty
    // and lets the frame ask instead.
    if (parser.isSet(port) && options->port.isEmpty()) {
        printErr(QStringLiteral("kelview: --port needs a device\nTry 'kelview --help' for more information.\n"));
        return kExitUsage;
    }
    return std::nullopt;
}

int CKelViewApp::Run(const ViewerOptions& options)
{
    FrameOptions frameOptions;
    std::unique_ptr<SensorSimulator> simulator;
    if (options.simulate) {
        // The simulated sensor serves a pseudo-terminal from a thread of its
        // own, so the window opens it as it opens any port and the sensor's
        // timing never waits for the user-interface thread.
        simulator = std::make_unique<SensorSimulator>();
        QString error;
        // On failure `error` holds the reason shown in the box.
        if (!simulator->start(&error)) {
            failureBox(QStringLiteral("The simulated sensor could not be started: %1").arg(error));
            return kExitFailed;
        }
        frameOptions.device = simulator->devicePath();
        frameOptions.deviceDescription = QStringLiteral("simulated sensor");
    } else {
        // An empty port here leaves the port question to the frame.
        frameOptions.device = options.port;
    }
    frameOptions.logs = options.logs;

    // SIGTERM and SIGINT end the viewer as closing its window does: open
    // dialogs are left, the window goes (the broker hears that the sensor is
    // no longer watched, no log record is left half written), status 0.
    bool interrupted = false;
    SignalWatcher signalWatcher;
    // The lambda holds `interrupted` by reference. This holds because `interrupted` is declared
    // before the watcher and so outlives it.
    QObject::connect(&signalWatcher, &SignalWatcher::interrupted, [&interrupted](int) {
        interrupted = true;
        // Each pass dismisses the topmost modal widget to unwind nested dialogs. The cap of 32
        // stops the loop if a widget refuses to close.
        for (int i = 0; i < 32; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
        // This also ends a local event loop a dialog is running. Outside any event loop
        // QApplication::exit does nothing, hence the flag checks below.
        QApplication::exit(kExitOk);
    });
    signalWatcher.install();

    CKelViewDoc document;
    int status = kExitOk;
    {
        CMainFrame frame(&document, frameOptions);
        // 0 means success, -2 means the sensor control failed with its reason in ControlError(),
        // and any other value means the window failed.
        const int created = frame.OnCreate();
        // A signal during creation, for example while the port question is open, ends the program
        // quietly with 0.
        if (interrupted)
            return kExitOk;
        if (created == -2) {
            failureBox(QStringLiteral("The sensor control could not be created, so KelView cannot work "
                                      "with the sensor.\n\n%1")
                           .arg(frame.ControlError()));
            return kExitFailed;
        }
        if (created != 0) {
            failureBox(QStringLiteral("The main window could not be created."));
            return kExitFailed;
        }
        frame.InitialUpdate();
        frame.showMaximized();
        // A signal that arrived after OnCreate but before the loop started would not stop a later
        // exec(), so the loop is skipped.
        status = interrupted ? kExitOk : QApplication::exec();
    }
    // The window and its control are gone before the simulated sensor stops.
    return status;
}
