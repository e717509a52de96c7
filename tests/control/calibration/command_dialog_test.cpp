// The command dialog against the simulated sensor: the lines each choice
// sends (write sequences, a Set_Protect alone, empty elements), the element
// fields and the help area as the lists change, and reply lines filling the
// element fields of the picked property only; the sensor's refusals and
// silences shown in the dialog.
#include "control/calibration/CCommandCatalogue.h"
#include "control/calibration/CPropertyCatalogue.h"
#include "control/calibration/dialogs/CCommandDlg.h"
#include "tests/control/calibration/CalibrationTestSupport.h"
#include "tests/support/ManualSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kel::test;
using Id = CCommandDlg::Id;

namespace {

class CommandDialog : public SessionOnSimulator {
protected:
    void SetUp() override
    {
        SimulatorOptions options;
        options.intervalSeconds = 0;  // only the replies the dialog asks for
        start(options);
        dlg.setLink(&session.link());
        route = [this](int index, const QByteArray& text) { dlg.OnLineReceived(index, text); };
        dlg.show();
    }

    QComboBox* combo(const char* id) { return dlg.findChild<QComboBox*>(id); }
    QLineEdit* element(int i) { return dlg.findChild<QLineEdit*>(Id::kElement[i]); }
    QString help() { return dlg.findChild<QLabel*>(Id::kHelpText)->text(); }

    // A choice in a list as the user makes it.
    void pick(const char* id, const QString& text)
    {
        QComboBox* box = combo(id);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    QList<bool> enabledElements()
    {
        QList<bool> on;
        for (int i = 0; i < 4; ++i)
            on.append(element(i)->isEnabled());
        return on;
    }

    CCommandDlg dlg;
};

TEST_F(CommandDialog, OpensOnDoSampleWithTheCommandsAndNoElementFields)
{
    EXPECT_EQ(dlg.windowTitle(), "Command Dialog");
    QStringList commands, subs;
    for (int i = 0; i < combo(Id::kCommand)->count(); ++i)
        commands << combo(Id::kCommand)->itemText(i);
    for (int i = 0; i < combo(Id::kSub)->count(); ++i)
        subs << combo(Id::kSub)->itemText(i);
    EXPECT_EQ(commands, QStringList({"Do", "Get", "Set", "Get_All", "Load", "Help"}));
    EXPECT_EQ(subs, QStringList({"Sample", "Calibrate", "CalAir", "CalZero", "Test"}));
    EXPECT_EQ(combo(Id::kSub)->currentText(), "Sample");
    EXPECT_EQ(help(), CCommandCatalogue().CommandHelp(0));
    EXPECT_EQ(enabledElements(), QList<bool>({false, false, false, false}));
    EXPECT_TRUE(dlg.findChild<QPushButton*>(Id::kSend)->isDefault());
    pumpFor(50);
    EXPECT_TRUE(sim->commandsReceived().isEmpty());
}

struct SendCase {
    const char* legend;
    const char* command;
    const char* sub;  // nullptr: none picked
    QStringList elements;
    QList<QByteArray> lines;
};

TEST_F(CommandDialog, EachChoiceSendsItsLines)
{
    const SendCase cases[] = {
        {"set salinity", "Set", "Salinity", {"35", "", "", ""}, {"Set_Protect(1)", "Set_Salinity(35)", "Save"}},
        {"empty element", "Set", "C2Coef", {"1", "2", "", "4"}, {"Set_Protect(1)", "Set_C2Coef(1,2,,4)", "Save"}},
        {"protect alone", "Set", "Protect", {"0", "", "", ""}, {"Set_Protect(0)"}},
        {"one element of four typed", "Set", "Salinity", {"35", "9", "9", "9"},
         {"Set_Protect(1)", "Set_Salinity(35)", "Save"}},
        {"do test", "Do", "Test", {}, {"Do_Test"}},
        {"get", "Get", "FoilNo", {}, {"Get_FoilNo"}},
        {"bare", "Get_All", nullptr, {}, {"Get_All"}},
        {"load", "Load", nullptr, {}, {"Load"}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.legend);
        pick(Id::kCommand, c.command);
        if (c.sub)
            pick(Id::kSub, c.sub);
        for (int i = 0; i < c.elements.size(); ++i)
            element(i)->setText(c.elements[i]);
        const qsizetype before = sim->commandsReceived().size();
        click(&dlg, Id::kSend);
        EXPECT_EQ(receivedAfter(before, c.lines.size()), c.lines);
        pumpFor(100);  // the replies, before the next case
        // Typed texts stay after a send.
        for (int i = 0; i < c.elements.size(); ++i)
            EXPECT_EQ(element(i)->text(), c.elements[i]);
    }
}

TEST_F(CommandDialog, ListsSetTheElementFieldsAndTheHelpText)
{
    const CPropertyCatalogue properties;
    pick(Id::kCommand, "Set");
    EXPECT_EQ(combo(Id::kSub)->count(), 17);
    EXPECT_EQ(combo(Id::kSub)->currentText(), "Protect");
    EXPECT_EQ(help(), properties.PropertyHelp(0));
    EXPECT_EQ(enabledElements(), QList<bool>({true, false, false, false}));

    pick(Id::kSub, "C0Coef");
    EXPECT_EQ(enabledElements(), QList<bool>({true, true, true, true}));
    EXPECT_EQ(help(), properties.PropertyHelp(4));
    for (int i = 0; i < 4; ++i)
        element(i)->setText(QString::number(i + 1));

    pick(Id::kCommand, "Get");
    EXPECT_EQ(enabledElements(), QList<bool>({false, false, false, false}));
    // Get picks the first property again: C0Coef's values do not stay in its fields.
    EXPECT_EQ(combo(Id::kSub)->currentText(), "Protect");
    EXPECT_EQ(element(3)->text(), "");

    pick(Id::kCommand, "Get_All");
    EXPECT_FALSE(combo(Id::kSub)->isEnabled());
    EXPECT_EQ(combo(Id::kSub)->count(), 0);
    EXPECT_EQ(help(), CCommandCatalogue().BareCommandHelp("Get_All"));

    pick(Id::kCommand, "Do");
    EXPECT_TRUE(combo(Id::kSub)->isEnabled());
    pick(Id::kSub, "CalZero");
    EXPECT_EQ(help(), CCommandCatalogue().CommandHelp(3));
}

TEST_F(CommandDialog, TheFieldsHoldOnlyThePickedPropertysOwnValues)
{
    for (int i = 0; i < 4; ++i)
        element(i)->setText("old");
    pick(Id::kCommand, "Get");
    pick(Id::kSub, "Interval");
    click(&dlg, Id::kSend);
    ASSERT_TRUE(pumpUntil([&] { return element(0)->text() == "0"; }, 20000));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(element(i)->text(), "");

    pick(Id::kSub, "C1Coef");
    EXPECT_EQ(element(0)->text(), "");  // no reply of its own yet
    click(&dlg, Id::kSend);
    const QStringList c1{"-295.004", "10.1093", "-0.210102", "0.00171447"};
    ASSERT_TRUE(pumpUntil([&] { return element(3)->text() == c1[3]; }, 20000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(element(i)->text(), c1[i]);

    // After Get_All the sensor's last line is K1Coef; Set > Salinity shows
    // Salinity's own value, so Send writes back what the sensor holds.
    bool lastLine = false;
    QObject watching;  // ends the watch with the test
    QObject::connect(&session, &SensorSession::lineArrived, &watching,
                     [&lastLine](int, const QByteArray& text) { lastLine = lastLine || text.startsWith("K1Coef"); });
    pick(Id::kCommand, "Get_All");
    click(&dlg, Id::kSend);
    ASSERT_TRUE(pumpUntil([&] { return sim->commandsReceived().size() == 3; }, 20000));
    pumpUntil([&] { return lastLine; }, 20000);
    pumpFor(300);
    pick(Id::kCommand, "Set");
    pick(Id::kSub, "Salinity");
    EXPECT_EQ(element(0)->text(), "0");
    pick(Id::kSub, "C1Coef");
    EXPECT_EQ(element(1)->text(), c1[1]);

    // With C1Coef picked: by the number of values; other properties'
    // replies, measurement and prompt lines leave the fields alone.
    struct Case { int index; QByteArray line; QStringList fields; };
    const Case cases[] = {
        {11, "C1Coef\t4821\t1\t1\t2\t3\r\n", {"1", "2", "3", ""}},
        {11, "C1Coef\t4821\t1\t1\t2\t3\t4\t5\r\n", {"", "", "", ""}},
        {11, "C1Coef\t4821\t1\t0.8\r\n", {"0.8", "", "", ""}},
        {22, "f1\t4821\t1\t0.7\r\n", {"0.8", "", "", ""}},
        {7, "TempCoef\t4821\t1\t1\t2\r\n", {"0.8", "", "", ""}},
        {0, "MEASUREMENT\t4821\t1\tOxygen:\t1\r\n", {"0.8", "", "", ""}},
        {1, "#\r\n", {"0.8", "", "", ""}},
    };
    for (const Case& c : cases) {
        dlg.OnLineReceived(c.index, c.line);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(element(i)->text(), c.fields[i]) << c.line.constData() << " element " << i + 1;
    }
    // Another property's reply waits for that property to be picked.
    pick(Id::kSub, "TempCoef");
    EXPECT_EQ(element(0)->text(), "1");
    EXPECT_EQ(element(1)->text(), "2");
}

TEST_F(CommandDialog, TheSensorsRefusalIsShownInTheDialog)
{
    QLabel* answer = dlg.findChild<QLabel*>(Id::kSensorAnswer);
    ASSERT_NE(answer, nullptr);
    pick(Id::kCommand, "Set");
    pick(Id::kSub, "Salinity");
    element(0)->setText("abc");
    click(&dlg, Id::kSend);
    ASSERT_TRUE(pumpUntil([&] { return !answer->text().isEmpty(); }, 20000));
    EXPECT_EQ(answer->text(), "The sensor refused \"Set_Salinity(abc)\" (SYNTAX ERROR).");

    element(0)->setText("35");
    click(&dlg, Id::kSend);
    ASSERT_TRUE(pumpUntil([&] { return answer->text().startsWith("The sensor took"); }, 20000));

    // A sensor that went quiet: the line is named as unanswered.
    dlg.setReplyTimeouts(300, 300);
    sim->setDeaf(true);
    pick(Id::kCommand, "Get");
    pick(Id::kSub, "Interval");
    click(&dlg, Id::kSend);
    EXPECT_TRUE(pumpUntil([&] { return answer->text() == "The sensor did not answer \"Get_Interval\"."; }, 20000))
        << answer->text().toStdString();
    sim->setDeaf(false);
}

TEST_F(CommandDialog, CloseDialogAndCancelSendNothingAndF1AsksForTheManual)
{
    bool asked = false;
    {
        const ManualOnlyIn nowhere;  // not the manual of the build tree
        whenModal(ofType<QMessageBox>(), [&](QWidget* box) {
            asked = static_cast<QMessageBox*>(box)->text().startsWith("Help file not found.");
            static_cast<QMessageBox*>(box)->reject();
        });
        // From a field, as the user presses it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(element(0), &press);
        pumpUntil([&] { return asked; }, 20000);
    }
    EXPECT_TRUE(asked);

    click(&dlg, Id::kCloseDialog);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    dlg.show();
    click(&dlg, Id::kCancel);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    pumpFor(50);
    EXPECT_TRUE(sim->commandsReceived().isEmpty());
}

}  // namespace
