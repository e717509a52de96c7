#include "control/calibration/dialogs/CWizard.h"

#include "control/calibration/dialogs/CPage1.h"
#include "control/calibration/dialogs/CPage2.h"
#include "control/calibration/dialogs/CPage3.h"
#include "control/calibration/dialogs/CPage4.h"
#include "control/calibration/dialogs/CPage5.h"
#include "control/calibration/dialogs/CPage6.h"
#include "control/calibration/dialogs/CPage7.h"
#include "control/calibration/dialogs/CPage8.h"
#include "control/interface/HelpFile.h"
#include "control/link/ReplyWatch.h"

#include <QKeyEvent>
#include <QPointer>

CWizard::CWizard(QWidget* parent)
    : QWizard(parent),
      page1_(new CPage1),
      page2_(new CPage2),
      page3_(new CPage3),
      page4_(new CPage4),
      page5_(new CPage5),
      page6_(new CPage6),
      page7_(new CPage7),
      page8_(new CPage8)
{
    setWindowTitle(QStringLiteral("Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    // The coefficient table and the long instructions need room; let the
    // user give it.
    setSizeGripEnabled(true);
    setMinimumSize(560, 420);
    resize(640, 480);
    setPage(Welcome, page1_);
    setPage(Foil, page2_);
    setPage(AirPressure, page3_);
    setPage(FirstPoint, page4_);
    setPage(SecondPoint, page5_);
    setPage(Calibrate, page6_);
    setPage(Salinity, page7_);
    setPage(Finished, page8_);
    setStartId(Welcome);

    connect(this, &QWizard::currentIdChanged, this, &CWizard::onPageChanged);
}

CWizard::~CWizard() = default;

void CWizard::setLink(CSensorLink* link)
{
    link_ = link;
    delete watch_;
    watch_ = link ? new ReplyWatch(link, this) : nullptr;
    if (watch_ && replyMs_ >= 0)
        watch_->setReplyTimeouts(replyMs_, slowReplyMs_);
    for (CWizardPage* page : {static_cast<CWizardPage*>(page1_), static_cast<CWizardPage*>(page2_),
                              static_cast<CWizardPage*>(page3_), static_cast<CWizardPage*>(page4_),
                              static_cast<CWizardPage*>(page5_), static_cast<CWizardPage*>(page6_),
                              static_cast<CWizardPage*>(page7_)})
        page->setLink(link);
}

void CWizard::setReplyTimeouts(int replyMs, int slowReplyMs)
{
    replyMs_ = replyMs;
    slowReplyMs_ = slowReplyMs;
    if (watch_)
        watch_->setReplyTimeouts(replyMs, slowReplyMs);
}

void CWizard::keyPressEvent(QKeyEvent* event)
{
    // F1 reaches the wizard from whichever page control has the focus.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        kel::help::showHelp(this);
        return;
    }
    QWizard::keyPressEvent(event);
}

CWizardPage* CWizard::pageOf(int id) const
{
    return qobject_cast<CWizardPage*>(page(id));
}

void CWizard::onPageChanged(int id)
{
    CWizardPage* shown = pageOf(id);
    if (!shown)
        return;
    setWindowTitle(shown->caption());
    // Queued: the first page becomes current before the wizard is on screen,
    // and its on-show step runs a modal contact dialog. A page left again
    // before its turn came is not shown.
    QPointer<CWizard> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            if (self && self->currentId() == id) {
                self->pageOf(id)->forgetOutcomes();
                self->pageOf(id)->onShow();
            }
        },
        Qt::QueuedConnection);
}

bool CWizard::validateCurrentPage()
{
    if (jumping_)
        return true;
    CWizardPage* current = pageOf(currentId());
    return current ? current->onNext() : true;
}

void CWizard::jumpTo(int id)
{
    // Passing the pages one by one keeps them in the wizard's history, so
    // Back goes to the page before in order, not to the page jumped from.
    jumping_ = true;
    while (currentId() < id) {
        const int before = currentId();
        next();
        if (currentId() == before)
            break;
    }
    jumping_ = false;
}

void CWizard::OnLineReceived(int index, const QByteArray& text)
{
    switch (currentId()) {
    case Foil:
        page2_->OnLineReceived(index, text);
        break;
    case FirstPoint:
        page4_->OnLineReceived(index, text);
        break;
    case SecondPoint:
        page5_->OnLineReceived(index, text);
        break;
    default:
        break;
    }
}
