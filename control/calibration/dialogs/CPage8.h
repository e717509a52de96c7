#pragma once
// Finished: the last page; it sends nothing.

#include "control/calibration/dialogs/CWizardPage.h"

class CPage8 : public CWizardPage {
    Q_OBJECT
public:
    explicit CPage8(QWidget* parent = nullptr);
    ~CPage8() override;
};
