#pragma once
// Helpers shared by the tests that run real Qt widgets and event loops:
// serving events until something happened, answering the modal dialogs a call
// shows (found as the active modal widget) the way a user would, and a
// watchdog that fails a test at once when a modal window nobody answers would
// otherwise hang it.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace kel::test {

// Serves events until `done` is true or `timeoutMs` has passed; returns done().
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Serves events for `ms` milliseconds.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Calls `act` with the first active modal widget for which `match` holds.
// Gives up after 20 s (closing whatever is modal) so that a fault cannot hang
// the run; a loaded machine may take seconds to show the widget.
inline void whenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && match(modal)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "expected modal dialog never appeared";
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        }
    });
    timer->start();
}

// The same for the first modal widget of type T other than `besides`.
template <class T>
void whenModal(std::function<void(T*)> act, QWidget* besides = nullptr)
{
    whenModal([besides](QWidget* w) { return w != besides && qobject_cast<T*>(w) != nullptr; },
              [act](QWidget* w) { act(static_cast<T*>(w)); });
}

inline std::function<bool(QWidget*)> titled(const QString& title)
{
    return [title](QWidget* w) { return w->windowTitle() == title; };
}

template <class T>
std::function<bool(QWidget*)> ofType()
{
    return [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; };
}

// A window's title and the text it shows: a message box's text and
// informative text, otherwise its visible labels.
inline QString describeWindow(QWidget* w)
{
    QStringList texts;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        texts << box->text() << box->informativeText();
    } else {
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->isVisibleTo(w))
                texts << label->text();
    }
    texts.removeAll(QString());
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
             texts.join(QStringLiteral(" | ")));
}

// Watches the active modal window while events are served (a modal window
// runs its own event loop, so the check goes on inside it). One that stays up
// longer than `limitMs` is reported, naming its title and text, and closed, so
// the test fails at once and the run goes on instead of hanging until the
// test runner's timeout. The test main starts one for every test program; the
// limit is far above what a dialog a test answers or lets run out needs. A
// test that keeps a modal window up longer on purpose (a product wait it runs
// in full) says so with a ModalWatchdog::LongerLimit for that time.
class ModalWatchdog {
public:
    static constexpr int kDefaultLimitMs = 20000;
    using Report = std::function<void(const QString& window)>;

    // Raises the limit of every watchdog to at least `ms` while it lives.
    class LongerLimit {
    public:
        explicit LongerLimit(int ms)
            : previous_(raisedLimitMs())
        {
            raisedLimitMs() = std::max(previous_, ms);
        }
        ~LongerLimit() { raisedLimitMs() = previous_; }
        LongerLimit(const LongerLimit&) = delete;
        LongerLimit& operator=(const LongerLimit&) = delete;

    private:
        int previous_;
    };

    explicit ModalWatchdog(int limitMs = kDefaultLimitMs, Report report = {})
        : limitMs_(limitMs)
        , report_(report ? std::move(report) : Report([limitMs](const QString& window) {
            ADD_FAILURE() << "unexpected modal window, nobody closed it within " << limitMs
                          << " ms: " << window.toStdString();
        }))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
        timer_.start();
    }
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

private:
    void check()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched_) {
            watched_ = modal;
            since_.start();
            return;
        }
        if (!modal || since_.elapsed() <= std::max(limitMs_, raisedLimitMs()))
            return;
        watched_ = nullptr;
        report_(describeWindow(modal));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }

    static int& raisedLimitMs()
    {
        static int ms = 0;
        return ms;
    }

    int limitMs_;
    Report report_;
    QTimer timer_;
    QPointer<QWidget> watched_;
    QElapsedTimer since_;
};

inline void click(QWidget* dialog, const char* id)
{
    auto* button = dialog->findChild<QPushButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

}  // namespace kel::test
