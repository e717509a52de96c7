#pragma once
// The command dialog: run any line of the sensor's command language by
// picking it from lists (Do / Get / Set with a command or property, or one of
// the bare commands), see the help of what is picked, and see the values of
// the property reply lines that come back in the four element fields.
//
// Every write goes out as a write sequence ("Set_Protect(1)", the line,
// "Save") except a Set_Protect line, which is sent alone.
//
// The element fields always belong to the property picked: choosing another
// one shows that property's own last reply, or empty fields, so Send can
// never write one property's values into another. What the sensor made of
// the lines sent (refused, unanswered, not sent) is shown in the dialog.

#include "control/calibration/CCommandCatalogue.h"
#include "control/calibration/CPropertyCatalogue.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>

class CSensorLink;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ReplyWatch;

class CCommandDlg : public QDialog {
    Q_OBJECT
public:
    // Object names of the dialog's controls, as in its template.
    struct Id {
        static constexpr const char* kCloseDialog = "1";  // the dialog's OK
        static constexpr const char* kCancel = "2";
        static constexpr const char* kCommand = "1000";
        static constexpr const char* kSub = "1001";
        static constexpr const char* kElement[4] = {"1002", "1003", "1004", "1005"};
        static constexpr const char* kSend = "1006";
        static constexpr const char* kHelpText = "1007";
        static constexpr const char* kSensorAnswer = "sensorAnswer";
    };

    explicit CCommandDlg(QWidget* parent = nullptr);
    ~CCommandDlg() override;

    // Handed over by the owner before the dialog is shown.
    void setLink(CSensorLink* link);
    // How long a sent line waits for its answer (tests shorten it).
    void setReplyTimeouts(int replyMs, int slowReplyMs);

    // Every line the link receives while the dialog is open.
    void OnLineReceived(int index, const QByteArray& text);

    // Element fields: count 1 sets Element 1 to `on` and the others to not
    // `on`; 2 the first two; 4 all four; any other count changes nothing.
    void EnableElements(bool on, int count);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onCommandSelected(int position);
    void onSubSelected();
    void fillSub(bool commands);
    void updateHelp();
    void sendSelected();
    void send(const QByteArray& line);
    QByteArray commandText() const;
    int subIndex() const;
    // The property picked in the sub list, or an empty name.
    QByteArray selectedProperty() const;
    // Fills the element fields with the property's last reply, or empties them.
    void showElementsOf(const QByteArray& property);
    void onAnswer();

    CPropertyCatalogue properties_;
    CCommandCatalogue commands_;
    CSensorLink* link_ = nullptr;
    ReplyWatch* watch_ = nullptr;
    int replyMs_ = -1;
    int slowReplyMs_ = -1;
    bool subIsCommands_ = true;
    QByteArray shownProperty_;                       // whose values the fields hold
    QHash<QByteArray, QList<QByteArray>> replies_;   // last reply values per property
    QComboBox* command_;
    QComboBox* sub_;
    QLineEdit* elements_[4];
    QLabel* help_;
    QLabel* answer_;
};
