#pragma once
// Helpers for tests that host the control: answering the modal dialogs its
// methods show (found as the active modal widget, since the control module's
// classes are not linked into the test), and serving events until something
// happened.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kel::test {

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

inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Answers the port dialog: picks the item of port `number`, or types `typed`
// when it is not empty, then OK; a negative number cancels.
inline void answerPortDialog(int number, const QString& typed = {})
{
    whenModal(titled("Select COM port "), [=](QWidget* dlg) {
        auto* list = dlg->findChild<QComboBox*>("233");
        ASSERT_NE(list, nullptr);
        if (number < 0) {
            click(dlg, "2");
            return;
        }
        if (!typed.isEmpty()) {
            list->setEditText(typed);
        } else {
            const int index = list->findData(number);
            if (index < 0) {
                ADD_FAILURE() << "port " << number << " not listed";
                click(dlg, "2");
                return;
            }
            list->setCurrentIndex(index);
        }
        click(dlg, "1");
    });
}

}  // namespace kel::test
