#pragma once
// What the calibration wizard waits on, in one place so tests can shorten
// it: the wall clock of the stabilisation check and the step of the progress
// dialog that runs while the sensor collects calibration data. The product
// keeps the defaults.

#include "control/calibration/CProgressDlg.h"

#include <QDateTime>

#include <functional>

struct CalibrationTiming {
    // Wall clock in whole seconds.
    std::function<qint64()> nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    int progressTickMs = CProgressDlg::kDefaultTickMs;
};
