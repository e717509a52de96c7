// The main window's commands: the menu, the toolbar's two picture sets, the
// context menu, the keys, and what each command does. Every command has the
// numeric identifier it shares with its status-bar prompt; the identifier is
// the action's object name.

#include "viewer/app/CMainFrame.h"

#include "viewer/app/CAboutDlg.h"
#include "viewer/app/CGraphRangeDlg.h"
#include "viewer/app/CKelViewView.h"
#include "viewer/app/CPlotSettingsDlg.h"
#include "viewer/app/CPublishSettingsDlg.h"
#include "viewer/app/CWaterDlg.h"
#include "viewer/app/StatusPanes.h"
#include "viewer/app/ViewerIcons.h"
#include "viewer/app/ViewerIds.h"
#include "viewer/review/CReviewView.h"

#include "control/interface/DKel.h"
#include "control/interface/HelpFile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QShortcut>
#include <QThread>
#include <QToolBar>

using viewer::CommandId;
using viewer::ObjectName;

// The lookup matches the action's object name, the decimal text of the id, and searches direct
// children only. It returns null for an id that CreateActions never made, and the callers here use
// the result without checking, so every id they ask for must be created first.
QAction* CMainFrame::Command(int id) const
{
    return findChild<QAction*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CMainFrame::CreateActions()
{
    // The generic slot parameter lets one helper take member pointers and lambdas alike. It
    // returns the QAction, so a call can chain a shortcut, an icon or a check state onto it.
    auto make = [this](int id, const QString& text, const QString& prompt, auto slot) {
        return MakeCommand(id, text, prompt, slot);
    };
    // The "\tCtrl+P" in the text only shows the key in the menu; setShortcut is what binds it.
    make(CommandId::kPrint, QStringLiteral("&Print...\tCtrl+P"), QStringLiteral("Print the active document"),
         &CMainFrame::OnPrint)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    make(CommandId::kPrintPreview, QStringLiteral("Print Pre&view"), QStringLiteral("Display full pages"), &CMainFrame::OnPrintPreview);
    make(CommandId::kPrintSetup, QStringLiteral("P&rint Setup..."), QStringLiteral("Change the printer and printing options"),
         &CMainFrame::OnPrintSetup);
    make(CommandId::kExit, QStringLiteral("E&xit"), QStringLiteral("Quit the application; prompts to save documents"),
         &CMainFrame::close);
    // The three plot commands pass curve indices 0, 1 and 2. Their ids must be consecutive,
    // because OnTogglePlot and the Plots menu reach them as kPlotConcentration + index.
    make(CommandId::kPlotConcentration, QStringLiteral("Oxygen Concentration"), QStringLiteral("Display Oxygen concentration graph"),
         [this] { OnTogglePlot(0); })->setCheckable(true);
    make(CommandId::kPlotSaturation, QStringLiteral("Oxygen Saturation"), QStringLiteral("Display Oxygen saturation graph"),
         [this] { OnTogglePlot(1); })->setCheckable(true);
    make(CommandId::kPlotTemperature, QStringLiteral("Temperature"), QStringLiteral("Display Temperature graph"),
         [this] { OnTogglePlot(2); })->setCheckable(true);
    make(CommandId::kPlotSettings, QStringLiteral("Plot &Settings"), QStringLiteral("Modify graph properties"), &CMainFrame::OnPlotSettings);
    make(CommandId::kSetGraphRange, QStringLiteral("SetGraphRange"), QString(), &CMainFrame::OnSetGraphRange);
    // The menu's Run/Stop is checkable and the toolbar's Start/Stop is not, but both call
    // ToggleSampling.
    make(CommandId::kRunStop, QStringLiteral("Run/Stop   <space>"), QStringLiteral("Start/stop data acquisition"),
         &CMainFrame::ToggleSampling)->setCheckable(true);
    // The port pane is refreshed even without a control, so it still shows the current state.
    make(CommandId::kComPort, QStringLiteral("&COM Port"), QStringLiteral("Change COM port setting"), [this] {
        if (control_)
            control_->GetPortDlg();
        ShowPortState();
    });
    make(CommandId::kLogging, QStringLiteral("&Logging"), QStringLiteral("Enable Data logging"), [this] {
        if (control_)
            control_->GetLogSettingsDlg();
    });
    make(CommandId::kSampleInterval, QStringLiteral("&Sample Interval"), QStringLiteral("Set sample interval"), &CMainFrame::OnSampleInterval);
    make(CommandId::kPublishing, QStringLiteral("&Publishing..."), QStringLiteral("Publish readings to an MQTT broker"),
         &CMainFrame::OnPublishSettings);
    make(CommandId::kCalibrate, QStringLiteral("&Calibrate"), QStringLiteral("Get the calibration wizard"), &CMainFrame::OnCalibrate);
    make(CommandId::kRunCommands, QStringLiteral("&Run Commands"), QStringLiteral("Get the command dialog"), [this] {
        if (control_)
            control_->GetCommandDlg();
    });
    make(CommandId::kHelpTopics, QStringLiteral("&Help Topics"), QStringLiteral("List Help topics"), &CMainFrame::OnHelp);
    make(CommandId::kAbout, QStringLiteral("&About KelView..."),
         QStringLiteral("Display program information, version number and copyright"), &CMainFrame::OnAbout)
        ->setIcon(viewer::icons::icon(QStringLiteral("question")));
    // Toolbar buttons with identifiers of their own.
    make(CommandId::kToolbarCalibrate, QStringLiteral("Calibrate"), QStringLiteral("Start two points calibration"), &CMainFrame::OnCalibrate)
        ->setIcon(viewer::icons::icon(QStringLiteral("balance")));
    // No icon is set here; LoadToolBar gives this action its play or pause picture each time the
    // toolbar is rebuilt.
    make(CommandId::kToolbarStartStop, QStringLiteral("Start/Stop"), QStringLiteral("Start/Stop Sampling"), &CMainFrame::ToggleSampling);
    make(CommandId::kToolbarSetInterval, QStringLiteral("Set Interval"), QStringLiteral("Set Interval"), &CMainFrame::OnSampleInterval)
        ->setIcon(viewer::icons::icon(QStringLiteral("clock")));
    // Keys without a menu item.
    make(CommandId::kHelpKey, QStringLiteral("Help"), QString(), &CMainFrame::OnHelp)->setShortcut(QKeySequence(Qt::Key_F1));
    make(CommandId::kSave, QStringLiteral("Save"), QString(), &CMainFrame::OnSave)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    make(CommandId::kNextPane, QStringLiteral("Next Pane"), QString(), [this] { FocusPane(+1); })->setShortcut(QKeySequence(Qt::Key_F6));
    make(CommandId::kPreviousPane, QStringLiteral("Previous Pane"), QString(), [this] { FocusPane(-1); })
        ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    // These four have no menu item, so they are added to the window itself; an action's key only
    // works while the action belongs to a shown widget. WindowShortcut keeps the keys active
    // anywhere inside the main window, including its child panes.
    for (int id : {CommandId::kHelpKey, CommandId::kSave, CommandId::kNextPane, CommandId::kPreviousPane}) {
        Command(id)->setShortcutContext(Qt::WindowShortcut);
        addAction(Command(id));
    }
    // Space starts and stops sampling wherever the keyboard is in the live
    // panes (a review shown instead leaves it alone); held down, it toggles
    // once.
    auto* space = new QAction(QStringLiteral("Start/Stop Sampling"), this);
    space->setObjectName(QLatin1String(ObjectName::kSpaceToggle));
    space->setShortcut(QKeySequence(Qt::Key_Space));
    space->setShortcutContext(Qt::WindowShortcut);
    space->setAutoRepeat(false);
    connect(space, &QAction::triggered, this, [this] {
        if (!review_)
            ToggleSampling();
    });
    addAction(space);
    // All three curves start ticked. The Plots menu also re-reads the view each time it opens.
    for (int id : {CommandId::kPlotConcentration, CommandId::kPlotSaturation, CommandId::kPlotTemperature})
        Command(id)->setChecked(true);
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // The review commands (open, export, back to live) and their separator go at the top of File.
    CreateReviewCommands(file);
    file->addAction(Command(CommandId::kPrint));
    file->addAction(Command(CommandId::kPrintPreview));
    file->addAction(Command(CommandId::kPrintSetup));
    file->addSeparator();
    file->addAction(Command(CommandId::kExit));

    QMenu* view = bar->addMenu(QStringLiteral("&View Setting"));
    QMenu* plots = view->addMenu(QStringLiteral("&Plots"));
    for (int id : {CommandId::kPlotConcentration, CommandId::kPlotSaturation, CommandId::kPlotTemperature})
        plots->addAction(Command(id));
    // The check marks show which curves the plot view shows.
    connect(plots, &QMenu::aboutToShow, this, [this] {
        for (int which = 0; which < CKelViewView::kCurveCount; ++which)
            Command(CommandId::kPlotConcentration + which)->setChecked(plotView_ && plotView_->IsCurveShown(which));
    });
    view->addAction(Command(CommandId::kPlotSettings));
    view->addAction(Command(CommandId::kSetGraphRange));
    view->addAction(Command(CommandId::kRunStop));
    // This item has no numbered command, so it has no id and no status prompt. The dialog stores
    // the conditions itself on OK; here they are handed to each view that exists, so the live
    // chart and an open review both pick them up at once. Cancel changes nothing.
    view->addAction(QStringLiteral("&Water..."), this, [this] {
        CWaterDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (plotView_)
            plotView_->SetWater(dialog.Water());
        if (review_)
            review_->SetWater(dialog.Water());
    });

    QMenu* daq = bar->addMenu(QStringLiteral("&DAQ Settings"));
    daq->addAction(Command(CommandId::kComPort));
    daq->addAction(Command(CommandId::kLogging));
    daq->addAction(Command(CommandId::kSampleInterval));
    daq->addSeparator();
    daq->addAction(Command(CommandId::kPublishing));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->addAction(Command(CommandId::kCalibrate));
    tools->addAction(Command(CommandId::kRunCommands));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(Command(CommandId::kHelpTopics));
    help->addSeparator();
    help->addAction(Command(CommandId::kAbout));
}

void CMainFrame::LoadToolBar(ToolbarSet set)
{
    // The set is recorded even when there is no toolbar yet.
    toolbarSet_ = set;
    if (!toolBar_)
        return;
    // The toolbar is rebuilt from scratch on each call. Running gives calibrate | pause, interval
    // | about; stopped gives calibrate | play | interval | about, with the extra separator after
    // play.
    toolBar_->clear();
    QAction* startStop = Command(CommandId::kToolbarStartStop);
    const bool on = set == kToolbarRunning;
    startStop->setIcon(viewer::icons::icon(on ? QStringLiteral("pause") : QStringLiteral("play")));
    toolBar_->addAction(Command(CommandId::kToolbarCalibrate));
    toolBar_->addSeparator();
    toolBar_->addAction(startStop);
    if (!on)
        toolBar_->addSeparator();
    toolBar_->addAction(Command(CommandId::kToolbarSetInterval));
    toolBar_->addSeparator();
    toolBar_->addAction(Command(CommandId::kAbout));
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(QLatin1String(ObjectName::kContextMenu));
    // Each item copies the status tip of its numbered command, so the prompt in the bar matches
    // the menu's.
    menu.addAction(QStringLiteral("Set Graph Range"), this, &CMainFrame::OnSetGraphRange)
        ->setStatusTip(Command(CommandId::kSetGraphRange)->statusTip());
    menu.addAction(QStringLiteral("Plot Settings"), this, &CMainFrame::OnPlotSettings)
        ->setStatusTip(Command(CommandId::kPlotSettings)->statusTip());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Sample Interval"), this, &CMainFrame::OnSampleInterval)
        ->setStatusTip(Command(CommandId::kSampleInterval)->statusTip());
    // exec blocks until an item is chosen or the menu is dismissed. Accepting the event keeps it
    // from reaching the parent widgets.
    menu.exec(event->globalPos());
    event->accept();
}

void CMainFrame::OnSampleInterval()
{
    if (!control_)
        return;
    // n is the interval the dialog returns. The chart restarts with it, and any positive interval
    // counts as running, with the running toolbar.
    const short n = control_->GetIntervalSettingDlg();
    QThread::msleep(50);
    plotView_->Restart(n, 60);
    if (n > 0)
        SetRunning(true, kToolbarRunning);
    else
        SetRunning(false, kToolbarStopped);
}

void CMainFrame::OnCalibrate()
{
    if (!control_)
        return;
    // While the wizard runs, the chart and the silence watch both use a 10-second interval. The
    // panes' interval is changed only while sampling is running.
    plotView_->Restart(10, 60);
    if (running_ && panes_)
        panes_->Sampling(10);
    control_->GetCalibrationWizard();
    // The wizard has given the sensor its interval back: the chart follows
    // it again, or every reading would be drawn ten seconds after the last.
    if (control_ && plotView_)
        plotView_->Restart(control_->GetInterval(), 60);
    if (running_ && panes_ && control_)
        panes_->Sampling(control_->GetInterval());
}

void CMainFrame::OnSetGraphRange()
{
    if (!control_)
        return;
    const short i = control_->GetInterval();
    CGraphRangeDlg dialog(this);
    // The interval is read before the dialog opens so that the dialog can check the window against
    // it. The seconds the user chooses are then turned into a count of intervals for the chart.
    dialog.SetInterval(i);  // it refuses a window the chart cannot hold
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int p = CGraphRangeDlg::WindowIntervals(dialog.GetSeconds(), i);
    plotView_->SetWindowLength(control_->GetInterval(), p);
}

void CMainFrame::OnPlotSettings()
{
    CPlotSettingsDlg dialog(plotView_, this);
    dialog.exec();
}

void CMainFrame::OnPublishSettings()
{
    CPublishSettingsDlg dialog(this);
    // Publishing is reapplied only on OK.
    if (dialog.exec() == QDialog::Accepted)
        ApplyPublishing();
}

void CMainFrame::OnTogglePlot(int which)
{
    if (!plotView_)
        return;
    // After the toggle, the check mark is read back from the view rather than flipped, so the menu
    // and the chart agree even if the view did not change.
    plotView_->ToggleCurve(CKelViewView::CurveName(which));
    Command(CommandId::kPlotConcentration + which)->setChecked(plotView_->IsCurveShown(which));
    plotView_->RelayoutAndRepaint();
}

void CMainFrame::OnHelp()
{
    kel::help::showHelp(this);
}

void CMainFrame::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::OnPrint()
{
    // printer_ is shared by print, preview and page setup, so what setup chooses carries over to
    // the other two.
    QPrintDialog dialog(&printer_, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintShown(&printer_);
}


void CMainFrame::OnPrintPreview()
{
    QPrintPreviewDialog preview(&printer_, this);
    // The preview asks for pages through paintRequested, perhaps more than once. PrintShown draws
    // either the review or the live chart, whichever is shown.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintShown(printer); });
    preview.exec();
}

void CMainFrame::OnPrintSetup()
{
    QPageSetupDialog setup(&printer_, this);
    setup.exec();
}

void CMainFrame::OnSave()
{
    // The document holds no data: saving writes an empty file under the
    // chosen name, and the title follows the name.
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(documentTitle_);
    // A cancelled dialog or an empty selection leaves the file and the title untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    QFile file(path);
    // Truncate empties an existing file of that name. If opening or flushing fails, Qt's error
    // text is shown and the title keeps its old name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.flush()) {
        QMessageBox::warning(this, QStringLiteral("KelView"),
                             QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
        return;
    }
    file.close();
    // Only the file name, without its folder, becomes the title and the name that the next Save
    // offers.
    documentTitle_ = QFileInfo(path).fileName();
    setWindowTitle(documentTitle_ + QStringLiteral(" - Optode Oxygen Support Software"));
}
