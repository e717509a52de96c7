// Test entry point: one QApplication for the whole run, on the offscreen
// platform unless the caller chose another, so dialogs, painting and event
// loops behave as in the program without needing a display; and a watchdog
// that fails the running test, naming the window, when a modal window stays
// up unanswered.
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kel::test::ModalWatchdog watchdog;
    return RUN_ALL_TESTS();
}
