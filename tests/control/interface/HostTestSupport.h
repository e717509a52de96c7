#pragma once
// Helpers for tests that host the control: answering the modal dialogs its
// methods show (found as the active modal widget, since the control module's
// classes are not linked into the test), and serving events until something
// happened.

#include "tests/support/QtTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace kel::test {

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

// Answers the log settings dialog: ticks the log box, picks `path` in the
// file dialog and presses OK.
inline void answerLogSettingsDialog(const QString& path)
{
    whenModal(titled("Data Logging Settings"), [path](QWidget* dlg) {
        whenModal(ofType<QFileDialog>(), [path](QWidget* w) {
            auto* fd = static_cast<QFileDialog*>(w);
            fd->selectFile(path);
            static_cast<QDialog*>(fd)->accept();
        });
        dlg->findChild<QCheckBox*>("1003")->click();
        click(dlg, "1");
    });
}

// Answers a modal run that needs several steps (a wizard), each once its
// condition holds, from a timer: a step never serves events itself, so it
// cannot end up nested inside a dialog that the control runs meanwhile.
// Steps left when the time is up fail the test and reject what is modal.
class ModalSteps {
public:
    explicit ModalSteps(int timeoutMs = 20000)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        clock_.start();
        limitMs_ = timeoutMs;
    }
    ~ModalSteps()
    {
        EXPECT_EQ(next_, steps_.size()) << "modal steps left undone";
    }
    ModalSteps& then(std::function<bool()> ready, std::function<void()> act)
    {
        steps_.emplace_back(std::move(ready), std::move(act));
        timer_.start();
        return *this;
    }

private:
    void tick()
    {
        if (next_ >= steps_.size()) {
            timer_.stop();
            return;
        }
        if (clock_.elapsed() > limitMs_) {
            timer_.stop();
            ADD_FAILURE() << "modal step " << next_ << " never became ready";
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
            return;
        }
        if (steps_[next_].first())
            steps_[next_++].second();
    }

    std::vector<std::pair<std::function<bool()>, std::function<void()>>> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 limitMs_ = 0;
};

}  // namespace kel::test
