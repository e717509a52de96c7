// Reviewing a recording in the main window: File > "Open Log..." and the
// command line open logs in a review that takes the place of the live panes;
// "Back to Live" puts the live panes back. The live panes are only taken out
// of the window, not stopped: sampling, logging and publishing go on as they
// were while a recording is reviewed. A window opened on logs from the
// command line has made no contact; going back to live makes it then.

#include "viewer/app/CMainFrame.h"

#include "viewer/app/CKelViewView.h"
#include "viewer/app/ViewerIds.h"
#include "viewer/chart/ConcentrationUnit.h"
#include "viewer/app/ViewerSettings.h"
#include "viewer/app/WaterSettings.h"
#include "viewer/review/CReviewView.h"

#include <QAction>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

using viewer::CommandId;
using viewer::ObjectName;

namespace {

// The live chart's curves as the review draws them: same colour, unit and range.
std::vector<kel::review::ReviewCurve> liveCurves(CKelViewView* view)
{
    std::vector<kel::review::ReviewCurve> curves;
    for (int q = 0; q < CKelViewView::kCurveCount; ++q) {
        kel::review::ReviewCurve c;
        c.quantity = q;
        c.name = CKelViewView::CurveName(q);
        c.shown = false;
        for (int i = 0; view && i < view->Chart().GetCurveCount(); ++i) {
            const CurveRecord& live = *view->Chart().GetCurve(i);
            if (live.name != c.name)
                continue;
            c.colour = live.colour;
            c.unit = live.unit;
            c.axisMin = live.axisMin;
            c.axisMax = live.axisMax;
            c.factor = q == 0 ? concentrationunit::factor(QStringLiteral("µM"), live.unit) : 1.0;
            c.shown = true;
        }
        curves.push_back(c);
    }
    return curves;
}

void warn(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("KelView"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

void CMainFrame::CreateReviewCommands(QMenu* file)
{
    auto make = [this](int id, const QString& text, const QString& prompt, auto slot) {
        return MakeCommand(id, text, prompt, slot);
    };
    make(CommandId::kOpenLog, QStringLiteral("&Open Log...\tCtrl+O"), QStringLiteral("Open a recording to review"),
         &CMainFrame::OnOpenLog)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    make(CommandId::kExportReview, QStringLiteral("&Export Review..."),
         QStringLiteral("Save the selected readings as CSV, or what is shown as a picture"), &CMainFrame::OnExportReview)
        ->setEnabled(false);
    make(CommandId::kBackToLive, QStringLiteral("&Back to Live"), QStringLiteral("Return to the live charts"),
         &CMainFrame::BackToLive)
        ->setEnabled(false);
    file->addAction(Command(CommandId::kOpenLog));
    file->addAction(Command(CommandId::kExportReview));
    file->addAction(Command(CommandId::kBackToLive));
    file->addSeparator();
}

void CMainFrame::OnOpenLog()
{
    QSettings settings = viewerSettings();
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Open Log"), settings.value(QStringLiteral("ReviewFolder")).toString(),
        QStringLiteral("Recordings (*.kel *.csv *.txt *.log);;All files (*)"));
    if (paths.isEmpty())
        return;
    settings.setValue(QStringLiteral("ReviewFolder"), QFileInfo(paths.first()).absolutePath());
    OpenReview(paths);
}

bool CMainFrame::OpenReview(const QStringList& paths)
{
    // The review draws the curves as the live chart has them.
    InitialUpdate();
    if (!review_) {
        review_ = new kel::review::CReviewView;
        connect(review_, &kel::review::CReviewView::statusChanged, this, [this](const QString& text) {
            if (reviewState_)
                reviewState_->setText(text);
        });
        connect(review_, &kel::review::CReviewView::readingFinished, this, [this] {
            if (review_ && !review_->Problems().isEmpty())
                warn(this, review_->Problems().join(QLatin1Char('\n')));
        });
        reviewState_ = new QLabel(statusBar());
        reviewState_->setObjectName(QLatin1String(ObjectName::kReviewState));
        // Kept beside the prompts, which take the rest of the bar.
        statusBar()->addPermanentWidget(reviewState_);
        // The live panes leave the window but live on, still fed by the control.
        takeCentralWidget();
        setCentralWidget(review_);
        Command(CommandId::kExportReview)->setEnabled(true);
        Command(CommandId::kBackToLive)->setEnabled(true);
    }
    review_->SetCurves(liveCurves(plotView_));
    review_->SetWater(viewer::loadWater());
    const bool opened = review_->Open(paths);
    SetDocumentTitle(review_->DocumentName().isEmpty() ? QFileInfo(paths.first()).fileName()
                                                       : review_->DocumentName());
    reviewState_->setText(review_->StatusText());
    // The keys go to the chart (once the window is up, when opened at creation).
    QTimer::singleShot(0, review_->Plot(), [plot = review_->Plot()] { plot->setFocus(); });
    if (!opened)
        warn(this, review_->Problems().join(QLatin1Char('\n')));
    return opened;
}

void CMainFrame::BackToLive()
{
    if (!review_)
        return;
    takeCentralWidget();
    review_->deleteLater();
    review_ = nullptr;
    statusBar()->removeWidget(reviewState_);
    delete reviewState_;
    reviewState_ = nullptr;
    setCentralWidget(outer_);
    outer_->setFocus();
    Command(CommandId::kExportReview)->setEnabled(false);
    Command(CommandId::kBackToLive)->setEnabled(false);
    SetDocumentTitle(QStringLiteral("Untitled"));
    if (!control_) {
        // Opened on logs: the sensor is contacted now, as at a plain start.
        if (StartLive() == kNoControl) {
            warn(this, QStringLiteral("The sensor control could not be created, so KelView cannot work with the "
                                      "sensor.\n\n%1")
                           .arg(controlError_));
            return;
        }
        if (control_->GetInterval() > 0)
            plotView_->Restart(control_->GetInterval(), 30);
    }
}

void CMainFrame::OnExportReview()
{
    if (!review_)
        return;
    QString filter;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Review"), viewerSettings().value(QStringLiteral("ReviewFolder")).toString(),
        QStringLiteral("Readings as CSV (*.csv);;Picture as PNG (*.png);;Picture as PDF (*.pdf)"), &filter);
    if (path.isEmpty())
        return;
    QString error;
    const bool picture = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                         || path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (!(picture ? review_->ExportPicture(path, &error) : review_->ExportCsv(path, &error)))
        warn(this, error);
    else
        ShowStatus(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
}

void CMainFrame::PrintShown(QPrinter* printer)
{
    // What is printed is what the window shows: the recording under review,
    // or the live chart.
    if (review_) {
        printer->setDocName(review_->DocumentName());
        if (!review_->PrintTo(printer))
            warn(this, QStringLiteral("The review could not be printed."));
        return;
    }
    plotView_->PrintChart(printer);
}