#pragma once
// The publishing settings: whether the viewer publishes its readings to an
// MQTT broker, the broker's URL, the site name the topics carry and, for
// mqtts://, the CA file. Kept in the user's settings under "Publishing/". A
// URL that cannot work is refused with a message and the dialog stays open;
// user name and password never go into the settings (they come from
// KEL_MQTT_USERNAME and KEL_MQTT_PASSWORD).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

struct PublishOptions {
    bool enabled = false;
    QString brokerUrl;
    QString site;    // empty: the machine's host name
    QString caFile;  // mqtts:// only; empty: the system's CA certificates

    static PublishOptions Load();
    void Save() const;
};

class CPublishSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPublishSettingsDlg(QWidget* parent = nullptr);
    ~CPublishSettingsDlg() override;

    // What the controls hold now.
    PublishOptions Options() const;
    // Why these options cannot be used, or empty when they can.
    static QString Problem(const PublishOptions& options);

public slots:
    void accept() override;

private:
    void OnBrowseCaFile();

    QCheckBox* enabled_;
    QLineEdit* url_;
    QLineEdit* site_;
    QLineEdit* caFile_;
};
