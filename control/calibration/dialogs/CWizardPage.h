#pragma once
// What every calibration wizard page shares: its caption (shown as the
// wizard's window title while the page is active), a bold title line, white
// backgrounds, the sensor link for sending, and the steps the wizard calls.
//
// The wizard calls onShow() each time the page becomes active (forward, back
// or by a jump) and onNext() when Next is pressed; onNext() returning false
// keeps the page where it is.

#include <QByteArray>
#include <QString>
#include <QWizardPage>

class CSensorLink;
class CWizard;
class QLabel;
class QVBoxLayout;

class CWizardPage : public QWizardPage {
    Q_OBJECT
public:
    CWizardPage(const QString& caption, const QString& title, QWidget* parent = nullptr);
    ~CWizardPage() override;

    QString caption() const { return caption_; }
    QString title() const { return title_; }
    void setLink(CSensorLink* link) { link_ = link; }

    virtual void onShow() {}
    // A new visit of the page: what its lines met last time is forgotten.
    void forgetOutcomes();
    virtual bool onNext() { return true; }

    // Leaving a page backwards changes nothing on it.
    void cleanupPage() override {}

protected:
    // Where each page puts its own controls, below the title.
    QVBoxLayout* body() const { return body_; }
    CWizard* wizard() const;

    // One line through the link, as a step of this page: the wizard's reply
    // watch learns whether the sensor took it. A closed port drops it and
    // the page goes on; the last page then says so.
    void send(const QByteArray& line);
    // Lines one after another, `pauseMs` between two of them (none after the last).
    void send(const QList<QByteArray>& lines, int pauseMs);

    // A blocking pause between two lines; nothing is handled meanwhile.
    static void pause(int ms);
    // A one-line number field: the number, or a message and no value when it
    // holds none.
    bool readNumber(const QString& text, float* value);
    // The same for a number that must lie in [low, high]; `outside` is the
    // message when it does not.
    bool readNumber(const QString& text, float* value, double low, double high, const QString& outside);

private:
    QString caption_;
    QString title_;
    CSensorLink* link_ = nullptr;
    QVBoxLayout* body_;
};

// A static text that wraps, for the pages' instructions.
QLabel* pageText(const QString& text, QWidget* parent);
