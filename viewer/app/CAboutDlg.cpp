/*
 * Builds the About dialog in its constructor. The icon and the version line sit side by side in a
 * grid, with an OK button below spanning both columns that accepts the dialog. The version label
 * and the OK button carry object names, so findChild can locate them.
 */
#include "viewer/app/CAboutDlg.h"

#include "viewer/app/ViewerIcons.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About KelView"));
    auto* icon = new QLabel(this);
    icon->setPixmap(viewer::icons::pixmap(QStringLiteral("kelview"), QSize(32, 32)));
    auto* version = new QLabel(QStringLiteral("KelView Version 1.02"), this);
    version->setObjectName(QStringLiteral("versionLine"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // AlignTop keeps the icon at the top of its cell when the version line is taller.
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
}
