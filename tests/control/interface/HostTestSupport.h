#pragma once
// Helpers for tests that host the control: answering the modal dialogs its
// methods show (found as the active modal widget, since the control module's
// classes are not linked into the test), and serving events until something
// happened.

#include "tests/support/QtTestSupport.h"

#include <QComboBox>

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

}  // namespace kel::test
