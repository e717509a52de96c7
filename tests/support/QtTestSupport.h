#pragma once
// Helpers shared by the tests that run real Qt widgets and event loops:
// serving events until something happened, and answering the modal dialogs a
// call shows (found as the active modal widget) the way a user would.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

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
// Gives up after a few seconds (closing whatever is modal) so that a fault
// cannot hang the run.
inline void whenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && match(modal)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (++*tries > 1000) {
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

inline void click(QWidget* dialog, const char* id)
{
    auto* button = dialog->findChild<QPushButton*>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

}  // namespace kel::test
