/*
 * Finds the user manual among an ordered list of candidate paths, hands it to the desktop's
 * viewer, and falls back to asking the user for a file. F1 in a dialog reaches showHelp through an
 * event filter. Two function-local statics hold the test hooks, a replacement opener and
 * replacement search folders, and every caller in the process shares them.
 */
#include "control/interface/HelpFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QKeyEvent>

namespace kel::help {

namespace {

Opener& opener()
{
    // Empty by default, in which case open() uses QDesktopServices::openUrl.
    static Opener o;
    return o;
}

// Declared here because open() uses it before its definition below.
QString caption();

bool open(const QString& path, QWidget* owner)
{
    // Made absolute first: QUrl::fromLocalFile needs an absolute path, and the failure message
    // shows the full path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(absolute);
    if (opener() ? opener()(url) : QDesktopServices::openUrl(url))
        return true;
    QMessageBox box(QMessageBox::Warning, caption(),
                    QStringLiteral("The manual could not be opened: no program to show it was found on this "
                                   "computer.\n\nThe manual is the file\n%1")
                        .arg(QDir::toNativeSeparators(absolute)),
                    QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("helpNotOpened"));
    // Selectable text lets the user copy the shown path and open the manual by other means.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return false;
}

QStringList& searchDirs()
{
    static QStringList dirs;
    return dirs;
}

QString caption()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("KelView") : name;
}

}  // namespace

QStringList manualNames()
{
    return {QStringLiteral("kelview.html"), QStringLiteral("kelview.chm")};
}

QStringList candidatePaths()
{
    // The working directory always comes first. Custom search folders replace only the installed
    // places, never it.
    QStringList dirs{QDir::currentPath()};
    const QString app = QCoreApplication::applicationDirPath();
    if (!searchDirs().isEmpty()) {
        dirs << searchDirs();
    } else if (!app.isEmpty()) {
        dirs << app << app + QStringLiteral("/../share/doc/kelview")
             << app + QStringLiteral("/../share/kelview");
    }
    QStringList paths;
    for (const QString& dir : dirs)
        for (const QString& name : manualNames())
            paths << QDir::cleanPath(dir + QLatin1Char('/') + name);
    paths.removeDuplicates();
    return paths;
}

QString findManual()
{
    for (const QString& path : candidatePaths())
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

void setSearchDirs(const QStringList& dirs)
{
    searchDirs() = dirs;
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

bool showHelp(QWidget* owner)
{
    const QString found = findManual();
    if (!found.isEmpty())
        return open(found, owner);

    QMessageBox question(QMessageBox::Question, caption(),
                         QStringLiteral("Help file not found.\n\n Click OK to locate the file."),
                         QMessageBox::Ok | QMessageBox::Cancel, owner);
    question.setObjectName(QStringLiteral("helpNotFound"));
    // Cancel or closing the box returns false without showing the file dialog.
    if (question.exec() != QMessageBox::Ok)
        return false;

    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("helpFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Help files (*.html *.htm *.chm)"),
                           QStringLiteral("Html help files (*.chm)"),
                           QStringLiteral("All Files (*)")});
    dialog.setDirectory(QDir::currentPath());
    // Preselects kelview.html as the file name.
    dialog.selectFile(manualNames().first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The chosen path is not remembered: the next F1 searches again.
    return open(dialog.selectedFiles().first(), owner);
}

void bindF1(QWidget* dialog)
{
    // A filter on the dialog sees F1 when it reaches the dialog itself and
    // when the control with the focus passes it on, as every field does.
    class F1Filter : public QObject {
    public:
        explicit F1Filter(QWidget* owner) : QObject(owner), owner_(owner) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Only key presses addressed to the dialog itself are handled. A focused control that
            // ignores F1 passes it up to the dialog, where this filter sees it. Shift+F1 and other
            // modified F1 presses pass through.
            if (watched == owner_ && event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
                    showHelp(owner_);
                    // Returning true consumes the key, so the dialog does not process it further.
                    return true;
                }
            }
            return false;
        }

    private:
        QWidget* owner_;
    };
    // The filter is a child of the dialog and is deleted with it.
    dialog->installEventFilter(new F1Filter(dialog));
}

}  // namespace kel::help
