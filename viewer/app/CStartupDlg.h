#pragma once
// The start-up box: offers the help file and can be told never to show
// again. The choice lives in the user's settings as "HideStartupDialog"
// under "KelView"; a value that exists and is not 0 hides the box. The
// program only ever writes 1: an unchecked box never clears the value.

#include <QDialog>

class QCheckBox;

class CStartupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStartupDlg(QWidget* parent = nullptr);
    ~CStartupDlg() override;

    // True when the settings say the box is not wanted.
    static bool IsSuppressed();

    QCheckBox* NeverShowBox() const { return neverShow_; }

public slots:
    void accept() override;
    void reject() override;

private:
    void RememberChoice();

    QCheckBox* neverShow_;
};
