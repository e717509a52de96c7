#include "control/interface/CKelCtrl.h"

#include "control/calibration/ProgressContactDisplay.h"
#include "control/calibration/dialogs/CCommandDlg.h"
#include "control/calibration/dialogs/CWizard.h"
#include "control/interface/CKelPropPage.h"
#include "control/link/CApax.h"
#include "control/link/CIntervalDlg.h"
#include "control/link/CLogSettingsDlg.h"
#include "control/link/CPortDlg.h"
#include "control/link/PortTable.h"
#include "control/link/ReplyWatch.h"
#include "control/calibration/CommandLines.h"
#include "control/interface/HelpFile.h"
#include "control/link/SensorSession.h"

#include <QAction>
#include <QMessageBox>
#include <QPainter>

#include <new>

CKelCtrl::CKelCtrl(QWidget* parent)
    : _DKel(parent)
{
    // The serial component comes with the session. Should it not be made, the
    // control lives on without a port, as the user is told at creation.
    session_.reset(new (std::nothrow) SensorSession);
    if (session_) {
        connect(session_.get(), &SensorSession::lineArrived, this, &CKelCtrl::routeLine);
        connect(session_.get(), &SensorSession::newMeasAvailable, this, &_DKel::NewMeasAvailable);
        connect(session_.get(), &SensorSession::stringReceived, this, &_DKel::StringReceived);
        connect(session_.get(), &SensorSession::stringSent, this, &_DKel::StringSent);
        connect(session_.get(), &SensorSession::logWriteFailed, this, &_DKel::logWriteFailed);
        connect(session_.get(), &SensorSession::logWriteRecovered, this, &_DKel::logWriteRecovered);
        connect(session_.get(), &SensorSession::loggingChanged, this, &_DKel::loggingChanged);
        connect(&session_->link(), &CSensorLink::portError, this, &CKelCtrl::showPortError);
        connect(session_.get(), &SensorSession::lineTooLong, this, &_DKel::lineTooLong);
        // With reconnection on, a lost device is no modal box: the host hears
        // of the loss and of the return and shows them its own way.
        connect(&session_->link(), &CSensorLink::portLost, this, &_DKel::portLost);
        connect(&session_->link(), &CSensorLink::portRestored, this, &_DKel::portRestored);
    }

    auto* properties = new QAction(QStringLiteral("Properties"), this);
    connect(properties, &QAction::triggered, this, &CKelCtrl::ShowProperties);
    addAction(properties);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

CKelCtrl::~CKelCtrl() = default;

void CKelCtrl::OnCreate(int presetPort)
{
    if (!session_) {
        showMessage(QStringLiteral("Unable to create APAX control"));
        return;
    }
    if (presetPort > 0)
        initPort(presetPort);
    else
        GetPortDlg();
}

void CKelCtrl::routeLine(int index, const QByteArray& text)
{
    if (commandDlg_)
        commandDlg_(index, text);
    if (wizard_)
        wizard_(index, text);
}

void CKelCtrl::initPort(int number)
{
    initialisingPort_ = true;
    const bool opened = session_->link().initPort(number);
    initialisingPort_ = false;
    // Without a port the control goes on; sends are refused until another
    // port is chosen.
    if (!opened)
        showMessage(session_->link().apax().errorString());
}

void CKelCtrl::showPortError(const QString& message)
{
    // A failed initialisation is shown by initPort(). A device lost later is
    // shown once the transport has finished its own handling of the loss.
    if (initialisingPort_)
        return;
    QMetaObject::invokeMethod(this, [this, message] { showMessage(message); },
                              Qt::QueuedConnection);
}

void CKelCtrl::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    box.exec();
}

void CKelCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.drawEllipse(r.adjusted(0, 0, -1, -1));
}

// --- the automation methods ---------------------------------------------------

void CKelCtrl::GetCommandDlg()
{
    if (commandDlg_)
        return;  // already open further up this thread's stack
    CCommandDlg dlg(this);
    if (replyMs_ >= 0)
        dlg.setReplyTimeouts(replyMs_, slowReplyMs_);
    dlg.setLink(session_ ? &session_->link() : nullptr);
    commandDlg_ = [&dlg](int index, const QByteArray& text) { dlg.OnLineReceived(index, text); };
    dlg.exec();
    commandDlg_ = nullptr;
}

short CKelCtrl::InitSensor()
{
    // Without an open port (the port question was cancelled, or the port
    // would not open) there is no one to contact: the contact dialog would
    // only count down its 140 seconds against nothing.
    if (!PortOpen())
        return 0;
    ProgressContactDisplay display(this);
    session_->initSensor(display);
    return 0;
}

void CKelCtrl::GetMeas(float* pfCons, float* pfsat, float* pfTemp)
{
    const Reading r = session_ ? session_->latestReading() : Reading{};
    if (pfCons)
        *pfCons = r.concentration;
    if (pfsat)
        *pfsat = r.saturation;
    if (pfTemp)
        *pfTemp = r.temperature;
}

void CKelCtrl::GetLastStringReceived(QString* pebstrLastString)
{
    if (pebstrLastString)
        *pebstrLastString = session_ ? QString::fromLatin1(session_->link().lastReceived()) : QString();
}

void CKelCtrl::GetLastStringSent(QString* bstrStr)
{
    if (bstrStr)
        *bstrStr = session_ ? QString::fromLatin1(session_->link().lastSent()) : QString();
}

void CKelCtrl::SetInterval(short nInterval)
{
    if (session_)
        session_->setInterval(nInterval);
}

void CKelCtrl::GetCalibrationWizard()
{
    if (wizard_)
        return;  // already open further up this thread's stack
    if (!PortOpen()) {
        // Every step would be dropped, and the wizard would end by calling an
        // uncalibrated sensor calibrated.
        showMessage(QStringLiteral("The calibration wizard needs the sensor, but no port is open.\n\n"
                                   "Choose the sensor's port in DAQ Settings > COM Port first."));
        return;
    }
    const short remembered = GetInterval();
    {
        CWizard wizard(this);
        if (replyMs_ >= 0)
            wizard.setReplyTimeouts(replyMs_, slowReplyMs_);
        wizard.setLink(session_ ? &session_->link() : nullptr);
        wizard_ = [&wizard](int index, const QByteArray& text) { wizard.OnLineReceived(index, text); };
        wizard.exec();
        wizard_ = nullptr;
    }
    // Finish or Cancel alike: whatever interval the wizard left in the
    // sensor, it samples as before afterwards.
    SetInterval(remembered);
}

short CKelCtrl::GetInterval()
{
    return session_ ? session_->interval() : 0;
}

void CKelCtrl::GetPortDlg()
{
    if (!session_)
        return;
    CPortDlg dlg(session_->link(), this);
    kel::help::bindF1(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A typed device path gets a number, as a --port path does.
    const int number = dlg.devicePath().isEmpty() ? dlg.portNumber()
                                                  : PortTable::instance().addExplicit(dlg.devicePath());
    initPort(number);
}

void CKelCtrl::GetLogSettingsDlg()
{
    if (!session_)
        return;
    CLogSettingsDlg dlg(session_->loggingOn(), this);
    kel::help::bindF1(&dlg);
    if (session_->loggingOn())
        dlg.showCurrentFile(session_->logPath());
    if (dlg.exec() == QDialog::Accepted)
        session_->applyLogSettings(dlg.enabled(), dlg.path());
}

short CKelCtrl::GetIntervalSettingDlg()
{
    const short before = GetInterval();
    CIntervalDlg dlg(this);
    kel::help::bindF1(&dlg);
    dlg.showInterval(before);
    if (dlg.exec() != QDialog::Accepted)
        return GetInterval();
    const qint16 n = dlg.interval();
    const QByteArray line = kel::lines::setInterval(n);
    if (!PortOpen()) {
        showMessage(ReplyWatch::describe({line, {}, ReplyWatch::Outcome::NotSent, {}}));
        return GetInterval();
    }
    // The sensor's answer decides what is in force: a refused interval must
    // not be taken for set while the sensor samples on as before.
    ReplyWatch watch(&session_->link());
    if (replyMs_ >= 0)
        watch.setReplyTimeouts(replyMs_, slowReplyMs_);
    watch.expect(line);
    watch.expect(kel::lines::kSave);
    SetInterval(n);
    watch.waitForAnswers();
    if (const ReplyWatch::Result* failed = watch.firstFailure()) {
        if (failed->line == line)
            session_->takeBackInterval(before);
        showMessage(ReplyWatch::describe(*failed));
    }
    return GetInterval();
}

bool CKelCtrl::PortOpen() const
{
    return session_ && session_->link().apax().PortNumber() > 0 && session_->link().apax().IsOpen();
}

void CKelCtrl::setReplyTimeouts(int replyMs, int slowReplyMs)
{
    replyMs_ = replyMs;
    slowReplyMs_ = slowReplyMs;
}

void CKelCtrl::SetReconnect(bool on)
{
    reconnect_ = on;
    if (session_)
        session_->link().setReconnect(on);
}

bool CKelCtrl::Reconnect() const
{
    return reconnect_;
}

void CKelCtrl::ShowProperties()
{
    CKelPropPage page(this);
    page.exec();
}
