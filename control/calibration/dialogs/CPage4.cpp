/*
 * Air-saturated first point of the calibration wizard. It only hands its titles, its instructions
 * and the "CalAir" key to CReadingsPage, which does all the work.
 */
#include "control/calibration/dialogs/CPage4.h"

CPage4::CPage4(QWidget* parent)
    : CReadingsPage(QStringLiteral("2 Points Calibration - First Point"), QStringLiteral("Air Saturated Solution"),
                    QStringLiteral("Place the sensor in the air-saturated solution. "),
                    QStringLiteral("Let the sensor temperature and oxygen readings stabilize so that it seems like "
                                   "the water temperature and oxygen concentrations are practically not changing "
                                   "over a time interval of 1 minute."),
                    "CalAir", parent)
{
}

CPage4::~CPage4() = default;
