#pragma once
// The control's one property page, "General". The control has no properties
// of its own, so the page only says so.

#include <QDialog>

class CKelPropPage : public QDialog {
    Q_OBJECT
public:
    explicit CKelPropPage(QWidget* parent = nullptr);
    ~CKelPropPage() override;
};
