#pragma once
// Sensing foil properties: reads every property on show and lists the foil
// coefficients in the coefficient table for the user to check against the
// foil's certificate. On Next it puts a PhaseCoef gain far from 1 back to 1.0
// and writes the rows the user edited.

#include "control/calibration/dialogs/CWizardPage.h"

#include <QByteArray>
#include <QList>

#include <array>

class CEditListCtrl;

class CPage2 : public CWizardPage {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10;

    explicit CPage2(QWidget* parent = nullptr);
    ~CPage2() override;

    void onShow() override;
    bool onNext() override;
    // A property reply line (trigger index above 4) while the page is active.
    void OnLineReceived(int index, const QByteArray& text);

    CEditListCtrl* table() const { return table_; }
    int storedRowCount() const { return count_; }

private:
    void checkPhase();
    void writeEdits();

    CEditListCtrl* table_;
    std::array<QList<QByteArray>, kMaxRows> rows_;
    int count_ = 0;
};
