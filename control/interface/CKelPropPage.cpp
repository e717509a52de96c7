/*
 * Builds the control's single property page: a dialog with a fixed notice and one OK button that
 * accepts it. The page reads nothing back.
 */
#include "control/interface/CKelPropPage.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CKelPropPage::CKelPropPage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(QStringLiteral("General"));

    auto* text = new QLabel(QStringLiteral("Kel Control has no properties to set."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // These object names let the page and its OK button be looked up by name with findChild.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

CKelPropPage::~CKelPropPage() = default;
