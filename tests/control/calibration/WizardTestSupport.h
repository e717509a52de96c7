#pragma once
// The calibration wizard on the control's session over the simulated sensor,
// under a locale that writes decimal commas, with a fake wall clock and fast
// progress steps: open it on a page, press Next and see what the sensor got.

#include "control/calibration/dialogs/CEditListCtrl.h"
#include "control/calibration/dialogs/CPage2.h"
#include "control/calibration/dialogs/CWizard.h"
#include "tests/control/calibration/CalibrationTestSupport.h"
#include "tests/control/calibration/CommaLocale.h"

#include <gtest/gtest.h>

#include <memory>

namespace kel::test {

class WizardOnSimulator : public SessionOnSimulator {
protected:
    void SetUp() override { ASSERT_TRUE(comma.ok()) << "no comma locale could be loaded or generated"; }

    void TearDown() override
    {
        if (wizard)
            wizard->reject();
        wizard.reset();
    }

    // A simulated sensor that samples every 10 s (simulated) 100 times faster.
    void startSensor(SimulatorOptions options = {})
    {
        options.intervalSeconds = 0;
        options.timeScale = 0.01;
        start(options);
    }

    // The wizard on the control's link, shown on page `first`, with a fake
    // wall clock and fast progress steps.
    void openWizard(int first = CWizard::Welcome, bool routeLines = true)
    {
        wizard = std::make_unique<CWizard>();
        CalibrationTiming timing;
        timing.nowSeconds = [this] { return clock; };
        timing.progressTickMs = 5;
        wizard->setTiming(timing);
        wizard->setLink(&session.link());
        wizard->setStartId(first);
        if (routeLines)
            route = [this](int index, const QByteArray& text) {
                if (wizard)
                    wizard->OnLineReceived(index, text);
            };
        wizard->show();
    }

    // Waits until page 2 holds the rows of the sensor's Get_All reply.
    void awaitCoefficients()
    {
        ASSERT_TRUE(pumpUntil([this] { return wizard->foilPage()->storedRowCount() == 10; }, 20000))
            << wizard->foilPage()->storedRowCount();
    }

    // Types into the table cell of property `name`, column `column`, as an edit would.
    void edit(const QByteArray& name, int column, const QString& text)
    {
        CEditListCtrl* table = wizard->foilPage()->table();
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == name) {
                ASSERT_TRUE(table->item(row, column)->flags() & Qt::ItemIsEditable);
                table->item(row, column)->setText(text);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name.constData();
    }

    // Next, then what the sensor received because of it (waiting for `count` lines).
    QList<QByteArray> next(qsizetype count, int settleMs = 150)
    {
        const qsizetype before = sim->commandsReceived().size();
        wizard->next();
        QList<QByteArray> lines = receivedAfter(before, count);
        pumpFor(settleMs);  // nothing further may come
        return sim->commandsReceived().mid(before);
    }

    CommaLocale comma;
    qint64 clock = 1'000'000;
    std::unique_ptr<CWizard> wizard;
};

}  // namespace kel::test
