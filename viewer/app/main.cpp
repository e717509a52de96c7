// kelview: the viewer of the oxygen optode.
#include "viewer/app/CKelViewApp.h"

#include <QApplication>

#include <optional>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("KelView"));
    QCoreApplication::setOrganizationName(QStringLiteral("KelView"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KEL_VERSION));
    // The command line is read before any window system is needed, so
    // --help and --version work without a display.
    ViewerOptions options;
    std::optional<int> status;
    {
        QCoreApplication commandLine(argc, argv);
        status = CKelViewApp::ParseCommandLine(QCoreApplication::arguments(), &options);
    }
    if (status)
        return *status;
    QApplication app(argc, argv);
    return CKelViewApp::Run(options);
}
