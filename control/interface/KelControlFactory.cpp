#include "control/interface/KelControlFactory.h"

#include "control/interface/CKelCtrl.h"
#include "control/link/PortTable.h"

_DKel* KelControlFactory::createControl(QWidget* parent)
{
    auto* control = new CKelCtrl(parent);
    // Invisible at run time: the host never shows it.
    control->setVisible(false);
    control->OnCreate();
    return control;
}

_DKel* KelControlFactory::createControlOnDevice(QWidget* parent, const QString& devicePath,
                                                const QString& description)
{
    auto* control = new CKelCtrl(parent);
    control->setVisible(false);
    control->OnCreate(PortTable::instance().addExplicit(devicePath, description));
    return control;
}

int KelControlFactory::addExplicitPort(const QString& devicePath, const QString& description)
{
    return PortTable::instance().addExplicit(devicePath, description);
}
