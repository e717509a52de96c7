#pragma once
// "Plot settings": edits one curve of the plot view at a time (line colour,
// line style, unit with its range text, axis minimum and maximum). Changes
// are collected in the dialog and reach the curve only through Apply, or by
// answering Yes when the user switches to another curve or closes with
// changes pending.
//
// A Minimum that is not below the Maximum is refused with a message and the
// dialog keeps the user's input: the plot view divides by their difference
// for every reading.

#include "viewer/chart/GraphTypes.h"

#include <QDialog>
#include <QString>

class CColorButton;
class CKelViewView;
class QComboBox;
class QLineEdit;
class QPushButton;

class CPlotSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CPlotSettingsDlg(CKelViewView* view, QWidget* owner = nullptr);
    ~CPlotSettingsDlg() override;

    // Units offered for a curve name, sorted as the unit list shows them.
    static QStringList UnitsFor(const QString& curveName);
    // The range text Apply writes for a unit, or an empty string to keep the curve's.
    static QString RangeTextFor(const QString& unit);
    // The largest magnitude an axis end may have in `unit`.
    static double AxisLimit(const QString& unit);

    int EditedIndex() const { return edited_; }
    bool ApplyEnabled() const;

    // Close or Escape: asks about pending changes first.
    void reject() override;

private:
    void FillUnitBox();
    void LoadCurve(int index);
    // Reads the boxes into the fields; false (with a message shown) when the
    // numbers cannot be used, the fields then keep their previous values.
    bool ReadControls();
    void WriteControls();
    // Applies the pending changes to curve `index`; false when refused.
    bool ApplyTo(int index);
    // Asks "Save changes for <name> ?"; false when a Yes could not be applied.
    bool AskToSavePending();

    void OnVariableChanged(int selection);
    void OnLineStyleChanged(int selection);
    void OnUnitChanged(int selection);
    void OnColourClicked();
    void OnApplyClicked();

    CKelViewView* view_;
    QComboBox* lineStyleBox_;
    QComboBox* variableBox_;
    QComboBox* unitBox_;
    CColorButton* swatch_;
    QPushButton* apply_;
    QLineEdit* minimumEdit_;
    QLineEdit* maximumEdit_;
    QPushButton* close_;

    double maximum_ = 0.0;
    double minimum_ = 0.0;
    QString variableName_;
    QString unitText_;
    GraphColour colour_ = 0;
    int lineStyle_ = 0;
    int edited_ = 0;
    bool loading_ = false;
};
