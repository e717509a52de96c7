#pragma once
// The COM port dialog: lists the usable ports among 1..19 as "COM%i" items
// (each followed by its device), sorted alphabetically, and hands back the
// chosen port number. A device path may be typed instead (as the programs'
// --port takes one); whatever is chosen must open, or the dialog says it is
// not a valid port and stays.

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
    using PathCheck = std::function<bool(const QString&)>;

    // Asks the link's port check and shows the port table's item texts.
    explicit CPortDlg(CSensorLink& link, QWidget* parent = nullptr);
    // For hosts and tests that decide themselves which ports are usable. An
    // empty itemText shows the port table's texts.
    CPortDlg(UsableCheck usable, ItemText itemText, QWidget* parent = nullptr);
    ~CPortDlg() override;

    // The chosen item's text, as taken on OK.
    QString portText() const { return port_; }
    // The number in the text from its fourth character on; 0 when too short
    // or when a device path was typed.
    int portNumber() const;
    // The device path typed instead of a port, or an empty text.
    QString devicePath() const { return devicePath_; }

    // Whether a typed device path opens as a serial port (tests replace it).
    void setPathCheck(PathCheck check) { pathCheck_ = std::move(check); }
    static bool deviceOpens(const QString& path);
    // The text's number by the same rule (exposed for tests of the rule).
    static int numberOfText(const QString& text);

    QComboBox* portList() const { return list_; }

public slots:
    void accept() override;

private:
    void build(const UsableCheck& usable, const ItemText& itemText);

    QString port_;
    QString devicePath_;
    UsableCheck usable_;
    PathCheck pathCheck_ = &CPortDlg::deviceOpens;
    QComboBox* list_ = nullptr;
};
