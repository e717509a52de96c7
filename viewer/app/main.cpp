// kelview: the viewer of the oxygen optode.
#include "viewer/app/CKelViewApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KelView"));
    QApplication::setOrganizationName(QStringLiteral("KelView"));
    QApplication::setApplicationVersion(QStringLiteral(KEL_VERSION));
    ViewerOptions options;
    if (const auto status = CKelViewApp::ParseCommandLine(QApplication::arguments(), &options))
        return *status;
    return CKelViewApp::Run(options);
}
