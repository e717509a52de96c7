/*
 * The base of the two readings pages. Each measurement line the wizard routes here is parsed into
 * latest_ and fed to a StabilisationCheck together with the previously shown temperature. It is
 * then copied to shown_ for the three read-only fields. onShow() clears the stable flag and
 * restarts the check's window. onNext() asks readyToCollect(), sends the protect and collect
 * lines, and runs a modal progress dialog. Subclasses hook in through afterParse(),
 * readyToCollect() and bottom().
 */
#include "control/calibration/dialogs/CReadingsPage.h"

#include "control/calibration/CProgressDlg.h"
#include "control/calibration/CommandLines.h"
#include "control/calibration/dialogs/CWizard.h"
#include "control/link/LineProtocol.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// These are the object names of the three fields, in the same order as the labels and the values
// in showFields().
const char* const kFieldNames[3] = {"concentration", "saturation", "temperature"};
}  // namespace

const QString& CReadingsPage::waitingText()
{
    // A function-local static builds the text once; each call returns the same instance by
    // reference.
    static const QString text = QStringLiteral(
        "Waiting for readings to stabilize. This will normally take some minutes if the temperature was close to "
        "the ambient from start.");
    return text;
}

const QString& CReadingsPage::stableText()
{
    static const QString text =
        QStringLiteral("The temperature variation is now within the stabilization criterion and calibration can "
                       "proceed.");
    return text;
}

CReadingsPage::CReadingsPage(const QString& caption, const QString& title, const QString& place,
                             const QString& settle, QByteArray collectCommand, QWidget* parent)
    : CWizardPage(caption, title, parent),
      collectCommand_(std::move(collectCommand)),
      status_(new QLabel(this)),
      bottom_(new QVBoxLayout)
{
    body()->addWidget(pageText(place, this));
    body()->addWidget(pageText(settle, this));

    auto* numbers = new QGridLayout;
    const QString labels[3] = {QStringLiteral("Oxygen consentration"), QStringLiteral("Oxygen Saturation"),
                               QStringLiteral("Temperature")};
    for (int i = 0; i < 3; ++i) {
        fields_[i] = new QLineEdit(this);
        fields_[i]->setObjectName(kFieldNames[i]);
        fields_[i]->setReadOnly(true);
        numbers->addWidget(new QLabel(labels[i], this), i, 0);
        numbers->addWidget(fields_[i], i, 1);
    }
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setFrameShape(QFrame::Box);
    status_->setMinimumWidth(180);
    auto* readings = new QHBoxLayout;
    readings->addLayout(numbers);
    readings->addWidget(status_, 1);
    body()->addLayout(readings);
    body()->addStretch();
    body()->addLayout(bottom_);
    bottom_->addWidget(new QLabel(QStringLiteral("Press Next to Proceed"), this), 0, Qt::AlignRight);
    showFields();
}

CReadingsPage::~CReadingsPage() = default;

QString CReadingsPage::status() const
{
    return status_->text();
}

qint64 CReadingsPage::now() const
{
    const CWizard* w = wizard();
    // When the page is not inside a CWizard, a default CalibrationTiming supplies the wall clock.
    return w ? w->timing().nowSeconds() : CalibrationTiming().nowSeconds();
}

void CReadingsPage::onShow()
{
    stable_ = false;
    status_->setText(waitingText());
    showFields();
    // The quiet window starts at this visit, so time spent earlier on this or another page does
    // not count toward stability.
    restartWindow();
}

void CReadingsPage::OnLineReceived(int index, const QByteArray& text)
{
    if (index != kel::kMeasurementTrigger)
        return;
    // Values the parse does not reach keep what the last line brought.
    kel::parseMeasurement(text, latest_);
    haveReading_ = true;
    afterParse();
    // This compares against shown_, the previous line's reading, before shown_ is overwritten
    // below. For example, shown 20.00, latest 20.05 and a window started 125 s ago give stable,
    // since 0.05 < 0.1 and 125 > 120.
    if (check_.update(shown_.temperature, latest_.temperature, now()))
        stable_ = true;
    // Once stable in this visit the text stays, even if the temperature moves.
    if (stable_)
        status_->setText(stableText());
    shown_ = latest_;
    showFields();
}

bool CReadingsPage::onNext()
{
    if (!readyToCollect())
        return false;
    // The dialog is modal and lives on this stack frame; exec() below returns only when it closes,
    // and only then does the wizard move on.
    CProgressDlg progress(wizard());
    if (const CWizard* w = wizard())
        progress.setTickInterval(w->timing().progressTickMs);
    send(kel::lines::kProtectOn);
    pause(kel::lines::kLinePauseMs);
    send(kel::lines::run(collectCommand_));
    pause(kel::lines::kLinePauseMs);
    progress.exec();
    return true;
}

void CReadingsPage::showFields()
{
    // Before the first reading the fields stay empty: a 0 there would read
    // like a real zero-oxygen value.
    const float values[3] = {shown_.concentration, shown_.saturation, shown_.temperature};
    for (int i = 0; i < 3; ++i)
        fields_[i]->setText(haveReading_ ? QString::number(double(values[i]), 'g', 6) : QString());
}
