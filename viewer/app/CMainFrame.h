#pragma once
// The viewer's main window. It owns the toolbar, the status bar, the split
// client area (plot view on top, readings form in the middle, received and
// sent lines side by side at the bottom) and the one hidden instance of the
// control. It is the only object that talks to the control: the control's
// three events become chart samples and list lines, and menu and toolbar
// commands become control calls. It also keeps the sampling state (on/off)
// that the toolbar's picture set and the Run/Stop check mark show.

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <memory>

#include "control/interface/DKel.h"
#include "publish/SensorBridge.h"

namespace kel::publish {
class MqttPublisher;
}
namespace kel::review {
class CReviewView;
}
class CKelViewDoc;
class CKelViewView;
class CListBoxView;
class CRTForm;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QSplitter;
class SleepInhibitor;
class StatusPanes;

// How the window gets its control and its sensor.
struct FrameOptions {
    // A device to use without asking (a path or a port number such as "3" or
    // "COM3"); empty: the control asks for the port.
    QString device;
    QString deviceDescription;
    // Folders searched for the control module before the usual ones.
    QStringList controlDirs;
    // The class identifier of the control to create.
    QString classId;
    // Recordings to open for review instead of contacting the sensor (the
    // control is made when the user goes back to the live view).
    QStringList logs;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Toolbar picture sets: 128 while sampling is on, 145 while it is off.
    enum ToolbarSet { kToolbarRunning = 128, kToolbarStopped = 145 };

    CMainFrame(CKelViewDoc* doc, FrameOptions options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // What the window's creation came to; the numbers are those callers
    // have always compared with.
    enum CreateResult {
        kCreated = 0,
        kWindowNotBuilt = -1,
        kNoControl = -2,  // ControlError() says why
    };
    // The window's creation: panes, bars, the control, contact with the
    // sensor, the start-up box, the sampling state.
    CreateResult OnCreate();
    // The panes' first showing, once the window has been created.
    void InitialUpdate();

    _DKel* Control() const { return control_; }
    QString ControlError() const { return controlError_; }
    CKelViewView* PlotView() const { return plotView_; }
    CRTForm* Form() const { return form_; }
    CListBoxView* ReceivedList() const { return received_; }
    CListBoxView* SentList() const { return sent_; }
    QSplitter* OuterSplitter() const { return outer_; }
    QSplitter* NestedSplitter() const { return nested_; }

    bool Running() const { return running_; }
    short SavedInterval() const { return savedInterval_; }
    ToolbarSet CurrentToolbarSet() const { return toolbarSet_; }
    // The action of a command identifier (its object name), or null.
    QAction* Command(int id) const;

    // Start/Stop: the space key (anywhere in the window), Run/Stop and the
    // toolbar button.
    void ToggleSampling();

    // The control's events.
    void OnNewMeasAvailable();
    void OnStringReceived();
    void OnStringSent();

    // Commands.
    void OnSampleInterval();
    void OnCalibrate();
    void OnSetGraphRange();
    void OnPlotSettings();
    void OnPublishSettings();
    void OnTogglePlot(int which);
    void OnHelp();
    void OnAbout();
    void OnPrint();
    void OnPrintPreview();
    void OnPrintSetup();
    void PrintShown(QPrinter* printer);
    void OnSave();
    // Starts, restarts or stops publishing as the user's settings say.
    void ApplyPublishing();
    // The publisher while publishing is on, else null.
    kel::publish::MqttPublisher* Publisher() const { return publisher_.get(); }
    QLabel* PublishState() const { return publishState_; }
    // The status bar's lasting panes (port, sensor, log file).
    StatusPanes* Panes() const { return panes_; }
    // The pane that says no port is open (hidden while one is).
    QLabel* NoPortState() const { return noPort_; }
    // The printer Print, Preview and Setup share, so a setup choice sticks.
    QPrinter& Printer() { return printer_; }

    // Reviewing a recording (MainFrameReview.cpp): File > Open Log... asks
    // for files; OpenReview shows them in place of the live panes, which
    // keep sampling unseen; BackToLive shows the live panes again.
    void OnOpenLog();
    bool OpenReview(const QStringList& paths);
    void BackToLive();
    void OnExportReview();
    kel::review::CReviewView* Review() const { return review_; }

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool CreateClient();
    void ConnectPanes();
    void CreateActions();
    // One command of the window: its text, its status-bar prompt and the
    // slot it runs, found again by its id (Command()).
    template <class Slot>
    QAction* MakeCommand(int id, const QString& text, const QString& prompt, Slot slot)
    {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::number(id));
        action->setStatusTip(prompt);
        connect(action, &QAction::triggered, this, slot);
        return action;
    }
    void CreateMenus();
    void CreateStatusBar();
    void LoadToolBar(ToolbarSet set);
    void SetRunning(bool running, ToolbarSet set);
    void FocusPane(int step);
    bool CreateControl();
    // The control, contact with the sensor, the start-up box and the sampling
    // state: kCreated, or kNoControl when the control could not be made.
    CreateResult StartLive();
    void CreateReviewCommands(QMenu* file);
    void SetDocumentTitle(const QString& title);
    void ShowStatus(const QString& text);
    void PublishReading(const Reading& reading);
    // Shows or hides the no-port pane as the control's port stands.
    void ShowPortState();

    CKelViewDoc* doc_;
    FrameOptions options_;

    QSplitter* outer_ = nullptr;
    QSplitter* nested_ = nullptr;
    CKelViewView* plotView_ = nullptr;
    CRTForm* form_ = nullptr;
    CListBoxView* received_ = nullptr;
    CListBoxView* sent_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* portState_ = nullptr;
    StatusPanes* panes_ = nullptr;
    QLabel* publishState_ = nullptr;
    QLabel* noPort_ = nullptr;

    QPointer<_DKel> control_;
    QString controlError_;
    short savedInterval_ = 0;
    bool running_ = false;
    ToolbarSet toolbarSet_ = kToolbarStopped;

    QPrinter printer_{QPrinter::ScreenResolution};
    std::unique_ptr<SleepInhibitor> inhibitor_;
    QString documentTitle_ = QStringLiteral("Untitled");
    bool initialUpdateDone_ = false;
    kel::review::CReviewView* review_ = nullptr;
    QLabel* reviewState_ = nullptr;

    std::unique_ptr<kel::publish::MqttPublisher> publisher_;
    // The publisher while it is on; the bridge tells it of the sensor.
    std::vector<kel::publish::SensorFeed*> feeds_;
    kel::publish::SensorBridge bridge_{feeds_, {}};
};
