#include "control/link/CLogSettingsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// enabled_ starts as the state passed in, so enabled() reports that state until OK is pressed.
CLogSettingsDlg::CLogSettingsDlg(bool loggingOn, QWidget* parent)
    : QDialog(parent),
      enabled_(loggingOn),
      enable_(new QCheckBox(QStringLiteral("Enable Data Logging"), this)),
      pathField_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Data Logging Settings"));

    auto* explanation = new QLabel(QStringLiteral("Use this dialog to enable logging of data. "
                                                  "The data will be saved in the file specified "
                                                  "below."),
                                   this);
    explanation->setWordWrap(true);
    enable_->setObjectName(QStringLiteral("1003"));
    enable_->setChecked(loggingOn);
    // The path field shows only a file chosen in this dialog.
    pathField_->setObjectName(QStringLiteral("1004"));
    // Disabled, so the field is filled only by a chosen file or by showCurrentFile().
    pathField_->setEnabled(false);
    pathField_->setMinimumWidth(320);
    connect(enable_, &QCheckBox::clicked, this, &CLogSettingsDlg::onEnableClicked);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CLogSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLogSettingsDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(enable_);
    layout->addWidget(pathField_);
    layout->addWidget(buttons);
}

CLogSettingsDlg::~CLogSettingsDlg() = default;

QString CLogSettingsDlg::chooseLogFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("logFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // This is an open-kind dialog in AnyFile mode, so a new log file name is accepted. The default
    // suffix appends .kel to a name typed without one.
    dialog.setFileMode(QFileDialog::AnyFile);  // the file need not exist yet
    dialog.setNameFilter(QStringLiteral("Log files (*.kel)"));
    dialog.setDefaultSuffix(QStringLiteral("kel"));
    // Pre-fills the name box with the "*.kel" pattern.
    dialog.selectFile(QStringLiteral("*.kel"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void CLogSettingsDlg::showCurrentFile(const QString& path)
{
    pathField_->setText(path);
}

void CLogSettingsDlg::onEnableClicked(bool checked)
{
    // Unticking keeps the shown path, and accept() still takes it as path_.
    if (!checked)
        return;
    // A missing chooser counts as a cancelled choice. The tick is removed because logging without
    // a file makes no sense; setChecked() does not emit clicked, so this does not re-enter.
    const QString file = chooser_ ? chooser_(this) : QString();
    if (file.isEmpty())
        enable_->setChecked(false);
    else
        pathField_->setText(file);
}

void CLogSettingsDlg::accept()
{
    enabled_ = enable_->isChecked();
    // The path is read from the field whether or not the box is ticked.
    path_ = pathField_->text();
    QDialog::accept();
}
