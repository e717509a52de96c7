/*
 * A dialog that edits one chart curve at a time. The Variable box picks the curve; LoadCurve
 * copies its axis range, unit, name, pen style and colour into member fields and the controls;
 * ApplyTo checks the fields through ReadControls, writes them back into the curve and asks the
 * view to refresh, relayout and repaint. Apply's enabled state is the pending-changes flag: each
 * user edit sets it, and switching curve or closing asks whether to save first, staying put when a
 * Yes cannot be applied. Signal blockers keep changes the code makes to the controls from being
 * taken as user edits.
 */
#include "viewer/app/CPlotSettingsDlg.h"

#include "viewer/app/CColorButton.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/chart/ConcentrationUnit.h"

#include "control/interface/HelpFile.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("KelView");

// A number as the dialog reads it: C locale, blanks around it allowed.
bool readNumber(const QLineEdit* edit, double* value)
{
    bool ok = false;
    const double v = edit->text().toLatin1().trimmed().toDouble(&ok);
    if (ok)
        *value = v;
    return ok;
}

QString numberText(double v)
{
    // Fifteen significant digits let a stored value such as 0.1 show as "0.1" instead of exposing
    // its binary tail.
    return QString::number(v, 'g', 15);
}

}  // namespace

CPlotSettingsDlg::CPlotSettingsDlg(CKelViewView* view, QWidget* owner)
    : QDialog(owner),
      view_(view),
      lineStyleBox_(new QComboBox(this)),
      variableBox_(new QComboBox(this)),
      unitBox_(new QComboBox(this)),
      swatch_(new CColorButton(this)),
      apply_(new QPushButton(QStringLiteral("Apply"), this)),
      minimumEdit_(new QLineEdit(this)),
      maximumEdit_(new QLineEdit(this)),
      close_(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Plot settings"));
    kel::help::bindF1(this);
    variableBox_->setObjectName(QStringLiteral("1007"));
    unitBox_->setObjectName(QStringLiteral("1016"));
    lineStyleBox_->setObjectName(QStringLiteral("1011"));
    swatch_->setObjectName(QStringLiteral("1010"));
    minimumEdit_->setObjectName(QStringLiteral("1014"));
    maximumEdit_->setObjectName(QStringLiteral("1015"));
    close_->setObjectName(QStringLiteral("2"));
    apply_->setObjectName(QStringLiteral("1019"));
    // The entries' positions 0 to 2 are the pen style values stored in the curve; LoadCurve and
    // OnLineStyleChanged accept only that range.
    lineStyleBox_->addItems({QStringLiteral("PS_SOLID"), QStringLiteral("PS_DASH"), QStringLiteral("PS_DOT")});
    swatch_->setMinimumSize(80, 22);
    // Enter presses Close, which still goes through reject and its save question; Apply starts
    // disabled because nothing has been edited yet.
    close_->setDefault(true);
    close_->setAutoDefault(true);
    apply_->setAutoDefault(false);
    apply_->setEnabled(false);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Variable"), this), 0, 0);
    top->addWidget(variableBox_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Unit"), this), 0, 2);
    top->addWidget(unitBox_, 0, 3);
    top->setColumnStretch(1, 2);
    top->setColumnStretch(3, 1);

    auto* lineGroup = new QGroupBox(QStringLiteral("Line"), this);
    auto* line = new QGridLayout(lineGroup);
    line->addWidget(new QLabel(QStringLiteral("Line style"), lineGroup), 0, 0);
    line->addWidget(lineStyleBox_, 0, 1);
    line->addWidget(new QLabel(QStringLiteral("Line colour"), lineGroup), 0, 2);
    line->addWidget(swatch_, 0, 3);

    auto* rangeGroup = new QGroupBox(QStringLiteral("Y-axis Range"), this);
    auto* range = new QGridLayout(rangeGroup);
    range->addWidget(new QLabel(QStringLiteral("Minimum"), rangeGroup), 0, 0);
    range->addWidget(minimumEdit_, 0, 1);
    range->addWidget(new QLabel(QStringLiteral("Maximum"), rangeGroup), 0, 2);
    range->addWidget(maximumEdit_, 0, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_);
    buttons->addWidget(apply_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lineGroup);
    layout->addWidget(rangeGroup);
    layout->addLayout(buttons);

    connect(variableBox_, &QComboBox::currentIndexChanged, this, &CPlotSettingsDlg::OnVariableChanged);
    connect(lineStyleBox_, &QComboBox::currentIndexChanged, this, &CPlotSettingsDlg::OnLineStyleChanged);
    connect(unitBox_, &QComboBox::currentIndexChanged, this, &CPlotSettingsDlg::OnUnitChanged);
    // textEdited fires only on typing, not on setText, so WriteControls does not mark the fields
    // as changed.
    connect(minimumEdit_, &QLineEdit::textEdited, this, [this] { apply_->setEnabled(true); });
    connect(maximumEdit_, &QLineEdit::textEdited, this, [this] { apply_->setEnabled(true); });
    connect(swatch_, &QPushButton::clicked, this, &CPlotSettingsDlg::OnColourClicked);
    connect(apply_, &QPushButton::clicked, this, &CPlotSettingsDlg::OnApplyClicked);
    // Escape also ends in reject, so both ways of closing ask about pending changes.
    connect(close_, &QPushButton::clicked, this, &CPlotSettingsDlg::reject);

    // Opening: the curve names in list order, then the first curve.
    if (!view_ || view_->Chart().GetCurveCount() == 0)
        return;
    {
        // The box is filled without signals so OnVariableChanged does not run; index -1 lets
        // LoadCurve(0) select the first curve without signals either.
        const QSignalBlocker block(variableBox_);
        for (int i = 0; i < view_->Chart().GetCurveCount(); ++i)
            variableBox_->addItem(view_->Chart().GetCurve(i)->name);
        variableBox_->setCurrentIndex(-1);
    }
    // With no selection FillUnitBox treats the index as 0, so the first curve's units are in the
    // box before LoadCurve looks up its unit text.
    FillUnitBox();
    LoadCurve(0);
}

CPlotSettingsDlg::~CPlotSettingsDlg() = default;

QStringList CPlotSettingsDlg::UnitsFor(const QString& curveName)
{
    QStringList units;
    if (curveName == QLatin1String("Oxygen Concentration"))
        units = {QStringLiteral("µM"), QStringLiteral("mg/l")};
    else if (curveName == QLatin1String("Oxygen Saturation"))
        units = {QStringLiteral("%")};
    else if (curveName == QLatin1String("Temperature"))
        units = {QStringLiteral("°C")};
    // The unit list is a sorted list box.
    std::sort(units.begin(), units.end());
    return units;
}

// Only the two concentration units have a range text; for any other unit ApplyTo leaves the
// curve's existing range text alone.
QString CPlotSettingsDlg::RangeTextFor(const QString& unit)
{
    if (unit == QLatin1String("µM"))
        return QStringLiteral("0 - 500 µM");
    if (unit == QLatin1String("mg/l"))
        return QStringLiteral("0 - 16 mg/l");
    return {};
}

bool CPlotSettingsDlg::ApplyEnabled() const
{
    return apply_->isEnabled();
}

void CPlotSettingsDlg::FillUnitBox()
{
    int s = variableBox_->currentIndex();
    if (s < 0)
        s = 0;
    const CurveRecord* curve = view_ ? view_->Chart().GetCurve(s) : nullptr;
    const QSignalBlocker block(unitBox_);
    unitBox_->clear();
    if (curve)
        unitBox_->addItems(UnitsFor(curve->name));
    unitBox_->setCurrentIndex(unitBox_->count() > 0 ? 0 : -1);
}

void CPlotSettingsDlg::LoadCurve(int index)
{
    const CurveRecord* curve = view_ ? view_->Chart().GetCurve(index) : nullptr;
    if (!curve)
        return;
    // edited_ names the curve whose values the fields hold; Apply and the save question write to
    // it, not to whatever the Variable box now shows.
    edited_ = index;
    minimum_ = curve->axisMin;
    maximum_ = curve->axisMax;
    variableName_ = curve->name;
    unitText_ = curve->unit;
    lineStyle_ = curve->penStyle;
    {
        const QSignalBlocker b1(variableBox_), b2(lineStyleBox_), b3(unitBox_);
        variableBox_->setCurrentIndex(index);
        lineStyleBox_->setCurrentIndex(lineStyle_ >= 0 && lineStyle_ <= 2 ? lineStyle_ : -1);
        // A unit missing from the list gives -1 and an empty box; ReadControls then falls back to
        // unitText_.
        unitBox_->setCurrentIndex(unitBox_->findText(unitText_));
    }
    WriteControls();
    colour_ = curve->colour;
    swatch_->setColour(colour_);
    // Freshly loaded values clear the pending flag.
    apply_->setEnabled(false);
}

double CPlotSettingsDlg::AxisLimit(const QString& unit)
{
    if (unit == QStringLiteral("mg/l"))
        return 320;  // 10000 µM
    if (unit == QStringLiteral("%"))
        return 1000;
    if (unit == QStringLiteral("°C"))
        return 200;
    return 10000;  // µM, and any unit without a range of its own
}

bool CPlotSettingsDlg::ReadControls()
{
    // Each bound starts from the stored value, because readNumber writes only on success.
    double minimum = minimum_, maximum = maximum_;
    if (!readNumber(minimumEdit_, &minimum)) {
        QMessageBox::warning(this, kCaption, QStringLiteral("Please enter a number."));
        minimumEdit_->setFocus();
        return false;
    }
    if (!readNumber(maximumEdit_, &maximum)) {
        QMessageBox::warning(this, kCaption, QStringLiteral("Please enter a number."));
        maximumEdit_->setFocus();
        return false;
    }
    // An axis end beyond what the unit can mean (1e308, "inf") gives scale
    // labels and table cells no one can read.
    const QString unit = unitBox_->currentIndex() >= 0 ? unitBox_->currentText() : unitText_;
    const double limit = AxisLimit(unit);
    // The Minimum is checked first. For a "%" curve (limit 1000) a Maximum of 1500 gives "The
    // Maximum must lie between -1000 and 1000 %."; NaN and infinities fail isfinite.
    for (auto [value, edit] : {std::pair{minimum, minimumEdit_}, std::pair{maximum, maximumEdit_}}) {
        if (std::isfinite(value) && std::abs(value) <= limit)
            continue;
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("%1 must lie between %2 and %3%4.")
                                 .arg(edit == minimumEdit_ ? QStringLiteral("The Minimum") : QStringLiteral("The Maximum"))
                                 .arg(-limit)
                                 .arg(limit)
                                 .arg(unit.isEmpty() ? QString() : QLatin1Char(' ') + unit));
        edit->setFocus();
        return false;
    }
    // Written as a negation so that equal ends are refused too.
    if (!(minimum < maximum)) {
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("The Minimum must be smaller than the Maximum."));
        minimumEdit_->setFocus();
        return false;
    }
    // The members change only after every check has passed, so a refusal leaves the stored values
    // as they were.
    minimum_ = minimum;
    maximum_ = maximum;
    if (lineStyleBox_->currentIndex() >= 0)
        lineStyle_ = lineStyleBox_->currentIndex();
    if (unitBox_->currentIndex() >= 0)
        unitText_ = unitBox_->currentText();
    // The curve's name is never taken from the Variable box: while the
    // selection changes the box already names the next curve.
    return true;
}

void CPlotSettingsDlg::WriteControls()
{
    const QSignalBlocker b1(minimumEdit_), b2(maximumEdit_);
    minimumEdit_->setText(numberText(minimum_));
    maximumEdit_->setText(numberText(maximum_));
}

bool CPlotSettingsDlg::ApplyTo(int index)
{
    CurveRecord* curve = view_ ? view_->Chart().GetCurve(index) : nullptr;
    // Without a curve at that index there is nothing to write, and the caller goes on as if saving
    // had succeeded.
    if (!curve)
        return true;
    if (!ReadControls())
        return false;
    curve->axisMin = minimum_;
    curve->axisMax = maximum_;
    curve->unit = unitText_;
    const QString range = RangeTextFor(unitText_);
    if (!range.isEmpty())
        curve->rangeText = range;
    curve->name = variableName_;
    curve->colour = colour_;
    curve->penStyle = lineStyle_;
    // The fields are rewritten in numberText form, so " 5 " becomes "5".
    WriteControls();
    view_->RefreshValuesAtCursor();
    view_->CurvesEdited();
    view_->RelayoutAndRepaint();
    return true;
}

bool CPlotSettingsDlg::AskToSavePending()
{
    const QString text = QStringLiteral("Save changes for <%1> ?").arg(variableName_);
    QMessageBox box(QMessageBox::Question, kCaption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("saveChangesQuestion"));
    // No drops the pending values: true lets the caller go on, and the next LoadCurve or the close
    // discards them.
    if (box.exec() != QMessageBox::Yes)
        return true;
    return ApplyTo(edited_);
}

void CPlotSettingsDlg::OnVariableChanged(int selection)
{
    // An index outside the curve list only refreshes the unit box.
    if (selection < 0 || !view_ || selection >= view_->Chart().GetCurveCount()) {
        FillUnitBox();
        return;
    }
    if (apply_->isEnabled() && !AskToSavePending()) {
        // The pending values could not be applied: stay on the edited curve
        // with the user's input.
        const QSignalBlocker block(variableBox_);
        // The selection is put back with signals blocked so this handler does not run again.
        variableBox_->setCurrentIndex(edited_);
        return;
    }
    FillUnitBox();
    LoadCurve(selection);
}

void CPlotSettingsDlg::OnLineStyleChanged(int selection)
{
    if (selection < 0 || selection > 2)
        return;
    lineStyle_ = selection;
    apply_->setEnabled(true);
}

void CPlotSettingsDlg::OnUnitChanged(int selection)
{
    if (selection < 0)
        return;
    const QString unit = unitBox_->itemText(selection);
    // The range in the fields is the same concentration in the new unit:
    // 0 - 500 µM becomes 0 - 16 mg/l, and is not refused as 500 mg/l. A field
    // that does not hold a number is left for Apply to refuse.
    const double f = concentrationunit::factor(unitText_, unit);
    // When the factor is 1 or no unit was known yet, the fields are left as typed.
    if (f != 1.0 && !unitText_.isEmpty()) {
        for (QLineEdit* edit : {minimumEdit_, maximumEdit_}) {
            double v = 0;
            if (readNumber(edit, &v)) {
                const QSignalBlocker block(edit);
                edit->setText(numberText(v * f));
            }
        }
    }
    // From here a second unit switch converts from this unit, and ApplyTo writes it into the
    // curve.
    unitText_ = unit;
    apply_->setEnabled(true);
}

void CPlotSettingsDlg::OnColourClicked()
{
    QColorDialog dialog(Qt::black, this);
    dialog.setObjectName(QStringLiteral("colourChooser"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    // Red goes in the low byte, green in bits 8 to 15, blue in bits 16 to 23: pure red (255, 0, 0)
    // packs to 255. The chooser always opens on black, not on the curve's colour.
    colour_ = GraphColour(c.red()) | (GraphColour(c.green()) << 8) | (GraphColour(c.blue()) << 16);
    swatch_->setColour(colour_);
    apply_->setEnabled(true);
}

void CPlotSettingsDlg::OnApplyClicked()
{
    // After a refused value Apply stays enabled, so the changes still count as pending.
    if (ApplyTo(edited_))
        apply_->setEnabled(false);
}

void CPlotSettingsDlg::reject()
{
    // A Yes whose values are refused keeps the dialog open on the user's input.
    if (apply_->isEnabled() && !AskToSavePending())
        return;
    QDialog::reject();
}
