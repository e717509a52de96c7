#pragma once
// The COM port dialog: lists the usable ports among 1..19 as "COM%i" items
// (each followed by its device), sorted alphabetically, and hands back the
// chosen port number.

#include <QDialog>
#include <QString>

#include <functional>

class CSensorLink;
class QComboBox;

class CPortDlg : public QDialog {
    Q_OBJECT
public:
    using UsableCheck = std::function<bool(int)>;
    using ItemText = std::function<QString(int)>;

    // Asks the link's port check and shows the port table's item texts.
    explicit CPortDlg(CSensorLink& link, QWidget* parent = nullptr);
    // For hosts and tests that decide themselves which ports are usable. An
    // empty itemText shows the port table's texts.
    CPortDlg(UsableCheck usable, ItemText itemText, QWidget* parent = nullptr);
    ~CPortDlg() override;

    // The chosen item's text, as taken on OK.
    QString portText() const { return port_; }
    // The number in the text from its fourth character on; 0 when too short.
    int portNumber() const;
    // The text's number by the same rule (exposed for tests of the rule).
    static int numberOfText(const QString& text);

    QComboBox* portList() const { return list_; }

public slots:
    void accept() override;

private:
    void build(const UsableCheck& usable, const ItemText& itemText);

    QString port_;
    QComboBox* list_ = nullptr;
};
