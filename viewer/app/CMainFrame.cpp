#include "viewer/app/CMainFrame.h"

#include "viewer/app/CKelViewDoc.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/app/CListBoxView.h"
#include "viewer/app/CPublishSettingsDlg.h"
#include "viewer/app/CRTForm.h"
#include "viewer/app/CStartupDlg.h"
#include "viewer/app/SleepInhibitor.h"
#include "viewer/app/StatusPanes.h"
#include "viewer/app/ViewerIcons.h"

#include "control/interface/DKel.h"
#include "control/interface/KelControlLoader.h"
#include "control/interface/KelIdentifiers.h"

#include "publish/MqttPublisher.h"
#include "publish/PublishingSetup.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QThread>

namespace {

const QString kIdleText = QStringLiteral("For Help, press F1");
const QString kWindowTitle = QStringLiteral("Optode Oxygen Support Software");
const QString kNoPortText = QStringLiteral("No port is open, so sampling cannot start. Choose the sensor's port in "
                                           "DAQ Settings > COM Port.");

// Lines cross from the control as text; a sent line is listed without its line end.
QString withoutLineEnds(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

}  // namespace

CMainFrame::CMainFrame(CKelViewDoc* doc, FrameOptions options, QWidget* parent)
    : QMainWindow(parent), doc_(doc), options_(std::move(options)),
      inhibitor_(std::make_unique<SleepInhibitor>())
{
    if (options_.classId.isEmpty())
        options_.classId = QString::fromLatin1(kel::ids::kControlClassId);
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(documentTitle_ + QStringLiteral(" - ") + kWindowTitle);
    setWindowIcon(viewer::icons::icon(QStringLiteral("kelview")));
}

CMainFrame::~CMainFrame()
{
    // The broker hears that this sensor is no longer watched, then (from the
    // publisher's end) that the viewer is offline.
    bridge_.stop();
    feeds_.clear();
    if (publisher_)
        publisher_->disconnect(this);
    publisher_.reset();
    // The control goes first: nothing is sent to the sensor on the way out,
    // and no event of it may reach a pane that is already gone.
    if (control_) {
        control_->disconnect(this);
        delete control_.data();
    }
}

int CMainFrame::OnCreate()
{
    // The panes are sized from the window's client area, which is the
    // screen's working area once the window is shown maximised.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableSize());
    CreateActions();
    CreateMenus();
    toolBar_ = addToolBar(QStringLiteral("Standard"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(false);
    LoadToolBar(kToolbarStopped);
    CreateStatusBar();
    // The bars first, so the panes get the sizes the client area really has.
    if (!CreateClient())
        return -1;
    // Recordings named on the command line: no port, no contact until the
    // user goes back to the live view.
    if (!options_.logs.isEmpty()) {
        OpenReview(options_.logs);
        return 0;
    }
    return StartLive();
}

int CMainFrame::StartLive()
{
    if (!CreateControl())
        return -2;
    control_->InitSensor();
    ShowPortState();
    if (control_->PortOpen())
        panes_->ContactEnded();  // without a port there is nothing to answer
    ApplyPublishing();

    if (!CStartupDlg::IsSuppressed()) {
        CStartupDlg startup(this);
        if (startup.exec() == QDialog::Accepted)
            OnHelp();
    }

    const short n = control_->GetInterval();
    if (n < 1)
        SetRunning(false, kToolbarStopped);
    else
        SetRunning(true, kToolbarRunning);
    return 0;
}

bool CMainFrame::CreateClient()
{
    const int W = width();
    const int H = height() - menuBar()->sizeHint().height() - toolBar_->sizeHint().height()
        - statusBar()->sizeHint().height();
    outer_ = new QSplitter(Qt::Vertical, this);
    outer_->setObjectName(QStringLiteral("outerSplitter"));
    outer_->setChildrenCollapsible(false);
    plotView_ = new CKelViewView(doc_, this, outer_);
    form_ = new CRTForm(this, outer_);
    nested_ = new QSplitter(Qt::Horizontal, outer_);
    nested_->setObjectName(QStringLiteral("nestedSplitter"));
    nested_->setChildrenCollapsible(false);
    // Column 0 lists what the sensor sent, column 1 what was sent to it.
    received_ = new CListBoxView(nested_);
    received_->setObjectName(QStringLiteral("receivedLines"));
    sent_ = new CListBoxView(nested_);
    sent_->setObjectName(QStringLiteral("sentLines"));
    outer_->setSizes({H * 6 / 10, std::max(H * 2 / 10, 162), H * 2 / 10});
    nested_->setSizes({W * 2 / 3, W - W * 2 / 3});
    setCentralWidget(outer_);
    outer_->setFocus();
    return true;
}

void CMainFrame::SetDocumentTitle(const QString& title)
{
    documentTitle_ = title;
    setWindowTitle(documentTitle_ + QStringLiteral(" - ") + kWindowTitle);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    panes_ = new StatusPanes(bar);
    panes_->SetSensorName(options_.device);
    portState_ = panes_->PortPane();
    publishState_ = new QLabel(bar);
    publishState_->setObjectName(QStringLiteral("publishState"));
    publishState_->hide();
    bar->addPermanentWidget(publishState_);
    // Caps, Num and Scroll lock panes; Qt cannot read the lock states, so
    // they stay in their "off" look.
    for (const char* text : {"CAP", "NUM", "SCRL"}) {
        auto* indicator = new QLabel(QString::fromLatin1(text), bar);
        indicator->setFrameShape(QFrame::Panel);
        indicator->setFrameShadow(QFrame::Sunken);
        indicator->setEnabled(false);
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        indicator->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(indicator);
    }
    bar->showMessage(kIdleText);
}

void CMainFrame::ShowPortState()
{
    if (!noPort_) {
        noPort_ = new QLabel(QStringLiteral("No port is open: choose one in DAQ Settings > COM Port"), statusBar());
        noPort_->setObjectName(QStringLiteral("noPort"));
        statusBar()->addPermanentWidget(noPort_);
    }
    noPort_->setVisible(control_ && !control_->PortOpen());
}

void CMainFrame::ShowStatus(const QString& text)
{
    statusBar()->showMessage(text.isEmpty() ? kIdleText : text);
}

bool CMainFrame::event(QEvent* event)
{
    // A menu or button that stops being hovered sends an empty prompt: show
    // the idle text again instead of an empty pane.
    if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
        statusBar()->showMessage(kIdleText);
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::CreateControl()
{
    KelControlLoader loader(options_.controlDirs);
    _DKel* control = options_.device.isEmpty()
        ? loader.create(options_.classId, this)
        : loader.createOnDevice(options_.classId, this, options_.device, options_.deviceDescription);
    if (!control) {
        controlError_ = loader.errorString();
        return false;
    }
    control_ = control;
    control_->setObjectName(QStringLiteral("1006"));
    control_->hide();
    control_->connectEvent(_DKelEvents::NewMeasAvailable, this, [this] { OnNewMeasAvailable(); });
    control_->connectEvent(_DKelEvents::StringReceived, this, [this] { OnStringReceived(); });
    control_->connectEvent(_DKelEvents::StringSent, this, [this] { OnStringSent(); });
    connect(control_, &_DKel::logWriteFailed, panes_, &StatusPanes::LogWriteFailed);
    connect(control_, &_DKel::logWriteRecovered, panes_, &StatusPanes::LogWriteRecovered);
    connect(control_, &_DKel::loggingChanged, panes_, &StatusPanes::LoggingChanged);
    connect(control_, &_DKel::NewMeasAvailable, panes_, &StatusPanes::ReadingArrived);
    connect(control_, &_DKel::StringReceived, panes_, &StatusPanes::LineArrived);
    connect(control_, &_DKel::lineTooLong, this, [this](const QString& message) {
        ShowStatus(message);
    });
    connect(control_, &_DKel::portLost, this, [this](const QString& message) {
        portState_->setText(message + QStringLiteral(" Waiting for the sensor to come back..."));
        portState_->show();
        bridge_.portLost();
    });
    connect(control_, &_DKel::portRestored, this, [this](const QString& device) {
        portState_->hide();
        ShowStatus(QStringLiteral("The sensor is back on %1.").arg(device));
        bridge_.portBack();
    });
    // A laboratory logs for days: an unplugged adapter is waited for, not
    // the end of the run.
    control_->SetReconnect(true);
    return true;
}

void CMainFrame::InitialUpdate()
{
    // Once: a review opened at creation has already made the panes ready.
    if (initialUpdateDone_)
        return;
    initialUpdateDone_ = true;
    plotView_->OnInitialUpdate();
    form_->OnInitialUpdate();
}

void CMainFrame::SetRunning(bool running, ToolbarSet set)
{
    running_ = running;
    LoadToolBar(set);
    if (panes_)
        panes_->Sampling(running_ && control_ ? control_->GetInterval() : 0);
    if (QAction* runStop = Command(32784))
        runStop->setChecked(running_);
    if (running_)
        inhibitor_->acquire(QStringLiteral("Sampling the oxygen sensor"));
    else
        inhibitor_->release();
}

void CMainFrame::ToggleSampling()
{
    if (!control_)
        return;
    if (!running_ && !control_->PortOpen()) {
        // The interval would be dropped on the way: say why nothing starts.
        QMessageBox box(QMessageBox::Information, QStringLiteral("KelView"), kNoPortText, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("noPortToStart"));
        box.exec();
        if (QAction* runStop = Command(32784))
            runStop->setChecked(running_);  // the menu item toggled itself
        return;
    }
    if (running_) {
        savedInterval_ = control_->GetInterval();
        control_->SetInterval(0);
        SetRunning(false, kToolbarStopped);
    } else {
        control_->SetInterval(savedInterval_);
        const bool on = savedInterval_ >= 1;
        SetRunning(on, on ? kToolbarRunning : kToolbarStopped);
    }
}

void CMainFrame::OnNewMeasAvailable()
{
    if (!control_)
        return;
    float concentration = 0.0f, saturation = 0.0f, temperature = 0.0f;
    control_->GetMeas(&concentration, &saturation, &temperature);
    if (plotView_)
        plotView_->NewReading(concentration, saturation, temperature);
    PublishReading(Reading{concentration, saturation, temperature});
}

void CMainFrame::ApplyPublishing()
{
    feeds_.clear();
    publisher_.reset();
    const PublishOptions options = PublishOptions::Load();
    if (!options.enabled) {
        publishState_->hide();
        return;
    }
    auto refuse = [this](const QString& why) {
        publishState_->setText(QStringLiteral("Publishing off: %1").arg(why));
        publishState_->show();
    };
    kel::publish::PublishingRequest request;
    request.brokerUrl = options.brokerUrl;
    request.caFile = options.caFile;
    request.site = options.site;
    // The device this viewer watches makes its client id its own; without
    // one, the process does.
    request.devices = {options_.device.isEmpty() ? "process " + QByteArray::number(QCoreApplication::applicationPid())
                                                 : options_.device.toUtf8()};
    QString error;
    auto settings = kel::publish::publisherSettings(request, QProcessEnvironment::systemEnvironment(), &error);
    if (!settings)
        return refuse(error);
    auto publisher = std::make_unique<kel::publish::MqttPublisher>(std::move(*settings));
    connect(publisher.get(), &kel::publish::MqttPublisher::stateChanged, this,
            [this](kel::publish::MqttPublisher::State, const QString& text) {
                publishState_->setText(QStringLiteral("MQTT: %1").arg(text));
                publishState_->setToolTip(text);
            });
    connect(publisher.get(), &kel::publish::MqttPublisher::readingsDropped, this, [this](quint64 total) {
        ShowStatus(QStringLiteral("Publishing: the broker is away; %1 readings dropped from the queue so far "
                                  "(the log keeps them).")
                       .arg(total));
    });
    publishState_->show();
    if (!publisher->start(&error))
        return refuse(error);
    publisher_ = std::move(publisher);
    feeds_ = {publisher_.get()};
    bridge_.feedsChanged();
}

void CMainFrame::PublishReading(const Reading& reading)
{
    if (!control_)
        return;
    // The reading's line is the last one received: it names the sensor.
    QString line;
    control_->GetLastStringReceived(&line);
    bridge_.setPort(options_.device.toUtf8());
    if (bridge_.measurementLine(line.toLatin1())) {
        if (const QString renaming = bridge_.takeRenaming(); !renaming.isEmpty())
            ShowStatus(QStringLiteral("Publishing: %1.").arg(renaming));
    }
    bridge_.intervalKnown(control_->GetInterval());
    bridge_.reading(reading, QDateTime::currentDateTimeUtc());
}

void CMainFrame::OnStringReceived()
{
    if (!control_)
        return;
    QString line;
    control_->GetLastStringReceived(&line);
    received_->AddString(line);
}

void CMainFrame::OnStringSent()
{
    if (!control_)
        return;
    QString line;
    control_->GetLastStringSent(&line);
    sent_->AddString(withoutLineEnds(line));
}

void CMainFrame::FocusPane(int step)
{
    const QList<QWidget*> panes{plotView_, form_, received_, sent_};
    int at = -1;
    for (int i = 0; i < panes.size(); ++i)
        if (panes[i] && (panes[i] == focusWidget() || panes[i]->isAncestorOf(focusWidget())))
            at = i;
    const int next = at < 0 ? 0 : (at + step + int(panes.size())) % int(panes.size());
    if (panes[next])
        panes[next]->setFocus(Qt::ShortcutFocusReason);
}
