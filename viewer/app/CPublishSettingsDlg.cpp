/*
 * Keeps the publishing options in the viewer settings and edits them in a dialog. Load and Save
 * map the four fields to keys under "Publishing/". The enabled flag is written as 1 or 0 and read
 * back as "not zero". The constructor builds the form and fills it from Load. accept takes the
 * trimmed control texts through Options and checks them with Problem. It saves and closes only
 * when Problem returns an empty string; otherwise it shows the problem and leaves the dialog open.
 */
#include "viewer/app/CPublishSettingsDlg.h"

#include "viewer/app/ViewerSettings.h"

#include "publish/BrokerUrl.h"
#include "publish/Topics.h"
#include "publish/Credentials.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

const QString kEnabled = QStringLiteral("Publishing/Enabled");
const QString kUrl = QStringLiteral("Publishing/BrokerUrl");
const QString kSite = QStringLiteral("Publishing/Site");
const QString kCaFile = QStringLiteral("Publishing/CaFile");

}  // namespace

PublishOptions PublishOptions::Load()
{
    const QSettings settings = viewerSettings();
    PublishOptions o;
    // A missing key converts to 0, so a first run starts with publishing off.
    o.enabled = settings.value(kEnabled).toInt() != 0;
    o.brokerUrl = settings.value(kUrl).toString();
    o.site = settings.value(kSite).toString();
    o.caFile = settings.value(kCaFile).toString();
    return o;
}

void PublishOptions::Save() const
{
    QSettings settings = viewerSettings();
    settings.setValue(kEnabled, enabled ? 1 : 0);
    settings.setValue(kUrl, brokerUrl);
    settings.setValue(kSite, site);
    settings.setValue(kCaFile, caFile);
    // sync writes the values out now, so a Load made straight afterwards reads them back.
    settings.sync();
}

CPublishSettingsDlg::CPublishSettingsDlg(QWidget* parent)
    : QDialog(parent), enabled_(new QCheckBox(QStringLiteral("&Publish readings to an MQTT broker"), this)),
      url_(new QLineEdit(this)), site_(new QLineEdit(this)), caFile_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Publishing"));
    enabled_->setObjectName(QStringLiteral("publishEnabled"));
    url_->setObjectName(QStringLiteral("brokerUrl"));
    url_->setPlaceholderText(QStringLiteral("mqtt://broker.example.org:1883/lab"));
    site_->setObjectName(QStringLiteral("site"));
    // The hint only shows the host name; the field stays empty and is saved empty.
    site_->setPlaceholderText(QSysInfo::machineHostName());
    caFile_->setObjectName(QStringLiteral("caFile"));
    caFile_->setPlaceholderText(QStringLiteral("the system's certificates"));

    auto* browse = new QPushButton(QStringLiteral("B&rowse..."), this);
    browse->setObjectName(QStringLiteral("browseCaFile"));
    connect(browse, &QPushButton::clicked, this, &CPublishSettingsDlg::OnBrowseCaFile);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile_);
    caRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Broker URL:"), url_);
    form->addRow(QStringLiteral("&Site:"), site_);
    // A row whose field is a layout gets no buddy of its own: without one the
    // label would show its '&' instead of the shortcut.
    auto* caLabel = new QLabel(QStringLiteral("&CA file (mqtts://):"), this);
    caLabel->setBuddy(caFile_);
    form->addRow(caLabel, caRow);

    auto* note = new QLabel(QStringLiteral("The user name and password for the broker come from the environment "
                                           "variables %1 and %2.")
                                .arg(QString::fromLatin1(kel::publish::kUsernameVariable),
                                     QString::fromLatin1(kel::publish::kPasswordVariable)),
                            this);
    note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPublishSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPublishSettingsDlg::reject);

    // Broker URLs are long: room for one without scrolling.
    url_->setMinimumWidth(url_->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 28);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enabled_);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // Loaded values go into the controls untrimmed; Options trims them on the way out.
    const PublishOptions o = PublishOptions::Load();
    enabled_->setChecked(o.enabled);
    url_->setText(o.brokerUrl);
    site_->setText(o.site);
    caFile_->setText(o.caFile);
}

CPublishSettingsDlg::~CPublishSettingsDlg() = default;

PublishOptions CPublishSettingsDlg::Options() const
{
    PublishOptions o;
    o.enabled = enabled_->isChecked();
    o.brokerUrl = url_->text().trimmed();
    o.site = site_->text().trimmed();
    o.caFile = caFile_->text().trimmed();
    return o;
}

QString CPublishSettingsDlg::Problem(const PublishOptions& o)
{
    // A URL is checked whenever one is given, so a typing error shows now
    // and not on the day publishing is switched on.
    if (!o.enabled && o.brokerUrl.isEmpty())
        return QString();
    // The checks run in a fixed order: URL, then site name, then CA file. Only the first problem
    // found is reported.
    QString error;
    const auto url = kel::publish::parseBrokerUrl(o.brokerUrl, &error);
    // parseBrokerUrl fills `error` with its reason when it fails, and that text becomes the
    // dialog's message.
    if (!url)
        return error;
    if (const QString problem = kel::publish::siteNameProblem(o.site); !problem.isEmpty())
        return problem;
    if (url->tls && !o.caFile.isEmpty() && !QFileInfo(o.caFile).isReadable())
        return QStringLiteral("The CA file %1 cannot be read.").arg(o.caFile);
    return QString();
}

void CPublishSettingsDlg::accept()
{
    const PublishOptions o = Options();
    const QString problem = Problem(o);
    // A non-empty string is the whole signal of failure; its text is shown unchanged in the
    // warning.
    if (!problem.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("KelView"), problem, QMessageBox::Ok, this);
        box.exec();
        // Focus goes back to the URL field even when the site or the CA file caused the problem.
        url_->setFocus();
        return;
    }
    // Saving happens before QDialog::accept, so the settings hold the new values by the time exec
    // returns Accepted.
    o.Save();
    QDialog::accept();
}

void CPublishSettingsDlg::OnBrowseCaFile()
{
    // The file dialog opens at the path already typed. Cancelling returns an empty string, which
    // leaves the field as it was.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("CA Certificates"), caFile_->text(),
                                                      QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
    if (!path.isEmpty())
        caFile_->setText(path);
}
