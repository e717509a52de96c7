#pragma once
// The control: a hidden widget that owns the sensor session (port, line
// handling, log) and offers it to its host through `_DKel`.
//
// Every received line goes first to the command dialog and then to the
// calibration wizard while they are shown, and only then to the session's own
// handling, which fires the events.

#include "control/interface/DKel.h"

#include <QByteArray>

#include <functional>
#include <memory>

class SensorSession;

class CKelCtrl : public _DKel {
    Q_OBJECT
public:
    explicit CKelCtrl(QWidget* parent = nullptr);
    ~CKelCtrl() override;

    // The window's creation: reports a missing serial component, then shows the
    // port dialog and initialises the chosen port. Called once by the factory.
    // With a port number above 0 that port is initialised without the dialog.
    void OnCreate(int presetPort = 0);

    void GetCommandDlg() override;
    short InitSensor() override;
    void GetMeas(float* pfCons, float* pfsat, float* pfTemp) override;
    void GetLastStringReceived(QString* pebstrLastString) override;
    void GetLastStringSent(QString* bstrStr) override;
    void SetInterval(short nInterval) override;
    void GetCalibrationWizard() override;
    short GetInterval() override;
    void GetPortDlg() override;
    void GetLogSettingsDlg() override;
    short GetIntervalSettingDlg() override;
    void ShowProperties() override;
    void SetReconnect(bool on) override;
    bool Reconnect() const override;
    bool PortOpen() const override;

    // How long a line to the sensor waits for its answer (tests shorten it).
    void setReplyTimeouts(int replyMs, int slowReplyMs);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using LineReceiver = std::function<void(int index, const QByteArray& text)>;

    void routeLine(int index, const QByteArray& text);
    void initPort(int number);
    void showPortError(const QString& message);
    void showMessage(const QString& text);

    std::unique_ptr<SensorSession> session_;  // null when it could not be made
    bool initialisingPort_ = false;
    bool reconnect_ = false;
    int replyMs_ = -1;      // -1: the watch's own defaults
    int slowReplyMs_ = -1;
    // Set only while the command dialog or the wizard is shown.
    LineReceiver commandDlg_;
    LineReceiver wizard_;
};
