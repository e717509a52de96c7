/*
 * Shows the start-up box and records its check box in the viewer settings under one key. OK,
 * Cancel, Escape and closing the window all pass through RememberChoice first, so a ticked box
 * counts however the dialog ends.
 */
#include "viewer/app/CStartupDlg.h"

#include "viewer/app/ViewerSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kHideKey = QStringLiteral("HideStartupDialog");

}  // namespace

CStartupDlg::CStartupDlg(QWidget* parent)
    : QDialog(parent), neverShow_(new QCheckBox(QStringLiteral("Never show this dialog at startup"), this))
{
    setWindowTitle(QStringLiteral("KelView"));
    neverShow_->setObjectName(QStringLiteral("1014"));
    neverShow_->setChecked(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CStartupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStartupDlg::reject);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("KelView - A Oxygen Optode support program"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Press OK to display the HELP file"), this));
    layout->addWidget(neverShow_);
    layout->addWidget(buttons);
}

CStartupDlg::~CStartupDlg() = default;

bool CStartupDlg::IsSuppressed()
{
    const QSettings settings = viewerSettings();
    bool ok = false;
    // Only a stored value that converts to a number hides the box. A missing key or non-numeric
    // text leaves ok false, and a stored 0 also keeps the box showing.
    const int value = settings.value(kHideKey).toInt(&ok);
    return ok && value != 0;
}

void CStartupDlg::RememberChoice()
{
    // Returning early writes nothing, so a hidden state stored earlier is never turned back off
    // here.
    if (!neverShow_->isChecked())
        return;
    QSettings settings = viewerSettings();
    settings.setValue(kHideKey, 1);
    settings.sync();  // a failed write is not the user's problem: the box shows again
}

void CStartupDlg::accept()
{
    RememberChoice();
    QDialog::accept();
}

void CStartupDlg::reject()
{
    // Cancel also records the choice, so ticking the box and cancelling still hides the box next
    // time.
    RememberChoice();
    QDialog::reject();
}
