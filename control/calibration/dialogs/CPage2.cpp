/*
 * Foil-properties page. onShow empties the stored rows and the table, then asks the sensor for all
 * properties. OnLineReceived keeps each reply whose name is a shown coefficient or PhaseCoef in
 * rows_, up to kMaxRows per visit, and only the shown ones go to the table, which edits them in
 * place. PhaseCoef is kept without being shown, so the user cannot change it. onNext refuses
 * edited values that are not finite numbers, then checkPhase resets an out-of-range PhaseCoef gain
 * and writeEdits sends the edited rows; both go out as protected writes.
 */
#include "control/calibration/dialogs/CPage2.h"

#include "control/calibration/CPropertyCatalogue.h"
#include "control/calibration/CommandLines.h"
#include "control/calibration/dialogs/CEditListCtrl.h"
#include "control/link/LineProtocol.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <cmath>
#include <QVBoxLayout>

namespace {

const QByteArray kPhaseCoef = "PhaseCoef";

bool isShownCoefficient(const QByteArray& name)
{
    static const QList<QByteArray> shown{"f1",     "f2",     "K0Coef", "K1Coef", "C0Coef",
                                         "C1Coef", "C2Coef", "C3Coef", "C4Coef"};
    return shown.contains(name);
}

}  // namespace

CPage2::CPage2(QWidget* parent)
    : CWizardPage(QStringLiteral("2 Points Calibration - Sensing Foil Properties"),
                  QStringLiteral("Sensing Membrane Properties"), parent),
      table_(new CEditListCtrl(this))
{
    table_->setObjectName(QStringLiteral("coefficients"));
    body()->addWidget(pageText(QStringLiteral("Control and if necessary update the C0Coef, C1Coef, f1 and f2 "
                                              "properties accordingly to the Calibration Certificate for the sensing "
                                              "membrane in use."),
                               this));
    body()->addWidget(table_, 1);
    body()->addWidget(new QLabel(QStringLiteral("Press Next to Proceed"), this), 0, Qt::AlignRight);
}

CPage2::~CPage2() = default;

void CPage2::onShow()
{
    count_ = 0;
    // The table is emptied before the rows it points into are cleared, so it never holds pointers
    // to rows being reset.
    table_->clearRows();
    for (auto& row : rows_)
        row.clear();
    send(kel::lines::kGetAll);
}

void CPage2::OnLineReceived(int index, const QByteArray& text)
{
    if (index < kel::kFirstPropertyTrigger)
        return;
    const qsizetype tab = text.indexOf('\t');
    // The name is the text before the first tab; a line without a tab gives an empty name, which
    // matches nothing below.
    const QByteArray name = tab < 0 ? QByteArray() : text.left(tab);
    const bool shown = isShownCoefficient(name);
    if (!shown && name != kPhaseCoef)
        return;
    // The table holds ten rows: a further line in one visit has no place.
    if (count_ >= kMaxRows)
        return;
    // rows_ is a fixed array, so the pointer handed to the table stays valid for the whole visit.
    QList<QByteArray>& row = rows_[count_++];
    row = kel::splitReply(text);
    if (shown)
        table_->appendRow(&row);
}

bool CPage2::onNext()
{
    // An edited cell goes to the sensor as typed: it must be a number as the
    // sensor writes them (a decimal point, an exponent allowed).
    for (const QByteArray& name : table_->modifiedNames()) {
        // Only the first stored row with the edited name is checked; the break ends the search
        // after it.
        for (int i = 0; i < count_; ++i) {
            if (rows_[i].value(0) != name)
                continue;
            for (qsizetype e = 1; e < rows_[i].size(); ++e) {
                bool ok = false;
                // Example: "-4.52941E-02" parses and passes; "1,5" fails, the box names the
                // element, and returning false keeps the page.
                const double v = rows_[i][e].trimmed().toDouble(&ok);
                if (ok && std::isfinite(v))
                    continue;
                QMessageBox box(QMessageBox::Warning, caption(),
                                QStringLiteral("%1, Element %2: \"%3\" is not a number. Please enter it as the "
                                               "calibration certificate gives it, with a decimal point.")
                                    .arg(QString::fromLatin1(name))
                                    .arg(e)
                                    .arg(QString::fromLatin1(rows_[i][e])),
                                QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("notANumber"));
                box.exec();
                return false;
            }
            break;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The phase check runs before the edits are written, each as its own protected write.
    checkPhase();
    writeEdits();
    QApplication::restoreOverrideCursor();
    return true;
}

void CPage2::checkPhase()
{
    const CPropertyCatalogue catalogue;
    for (int i = 0; i < count_; ++i) {
        QList<QByteArray>& row = rows_[i];
        // Rows before the first PhaseCoef row are skipped.
        if (row.value(0) != kPhaseCoef)
            continue;
        // Only the first PhaseCoef row counts; one without an Element 2 has
        // nothing to examine.
        if (row.size() < 3)
            return;
        const double gain = kel::strtodText(row[2]);
        // Example: a gain of 1.6 lies outside 0.6 to 1.4, so Element 2 becomes "1.0" and the whole
        // row is written back; a gain of 0.9 is left alone and nothing is sent.
        if (gain < 0.6 || gain > 1.4) {
            row[2] = "1.0";
            send(kel::lines::protectedWrite({catalogue.SetLine(row)}), kel::lines::kLinePauseMs);
        }
        return;
    }
}

void CPage2::writeEdits()
{
    // Without any edit nothing is sent, not even an empty write sequence.
    if (table_->modifiedMask() == 0)
        return;
    const CPropertyCatalogue catalogue;
    QList<QByteArray> edits;
    for (const QByteArray& name : table_->modifiedNames()) {
        for (int i = 0; i < count_; ++i) {
            if (rows_[i].value(0) == name) {
                // Each name is written once, from the first stored row with that name.
                edits.append(catalogue.SetLine(rows_[i]));
                break;
            }
        }
    }
    // All edited rows go to the sensor in a single protected write.
    send(kel::lines::protectedWrite(edits), kel::lines::kLinePauseMs);
}
