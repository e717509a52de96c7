#pragma once
// The two-point calibration wizard: eight pages in a fixed order, each
// talking to the sensor through the control's link. Lines the link receives
// while the wizard is open reach the active page: the coefficient page takes
// property replies, the two readings pages take measurement lines.
//
// Page steps: a page's onShow() runs each time it becomes active (queued, so
// the first page's contact procedure runs once the wizard is on screen);
// its onNext() runs when Next is pressed. The two jump buttons move on
// without the left page's onNext().

#include "control/calibration/dialogs/CalibrationTiming.h"

#include <QByteArray>
#include <QWizard>

class CPage1;
class CPage2;
class CPage3;
class CPage4;
class CPage5;
class CPage6;
class CPage7;
class CPage8;
class CSensorLink;
class CWizardPage;
class ReplyWatch;

class CWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { Welcome = 1, Foil, AirPressure, FirstPoint, SecondPoint, Calibrate, Salinity, Finished };

    explicit CWizard(QWidget* parent = nullptr);
    ~CWizard() override;

    // Handed to pages 1 to 7 (page 8 sends nothing).
    void setLink(CSensorLink* link);
    CSensorLink* link() const { return link_; }
    // Pairs every line the pages send with the sensor's answer, so the last
    // page can tell whether each step was taken; null until a link is set.
    ReplyWatch* replyWatch() const { return watch_; }
    // How long a page's line waits for its answer (tests shorten it).
    void setReplyTimeouts(int replyMs, int slowReplyMs);

    void setTiming(const CalibrationTiming& timing) { timing_ = timing; }
    const CalibrationTiming& timing() const { return timing_; }

    // Every line the link receives while the wizard is open.
    void OnLineReceived(int index, const QByteArray& text);

    // Makes page `id` active without the on-Next steps of the pages passed;
    // the pages between are passed in order (without their on-show steps),
    // so that Back afterwards goes to the previous page in order.
    void jumpTo(int id);

    bool validateCurrentPage() override;

    CPage2* foilPage() const { return page2_; }
    CPage4* firstPointPage() const { return page4_; }
    CPage5* secondPointPage() const { return page5_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onPageChanged(int id);
    CWizardPage* pageOf(int id) const;

    CSensorLink* link_ = nullptr;
    ReplyWatch* watch_ = nullptr;
    int replyMs_ = -1;
    int slowReplyMs_ = -1;
    CalibrationTiming timing_;
    bool jumping_ = false;
    CPage1* page1_;
    CPage2* page2_;
    CPage3* page3_;
    CPage4* page4_;
    CPage5* page5_;
    CPage6* page6_;
    CPage7* page7_;
    CPage8* page8_;
};
