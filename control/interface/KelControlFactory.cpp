#include "control/interface/KelControlFactory.h"

#include "control/interface/CKelCtrl.h"
#include "control/link/PortTable.h"


namespace {

// A port number ("7" or "COM7", as the user knows the ports) or a device path.
int portNumberOf(const QString& device, const QString& description)
{
    if (const int number = PortTable::numberNamed(device); number > 0) {
        PortTable::instance().refresh();
        return number;
    }
    return PortTable::instance().addExplicit(device, description);
}

}  // namespace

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
    control->OnCreate(portNumberOf(devicePath, description));
    return control;
}

int KelControlFactory::addExplicitPort(const QString& devicePath, const QString& description)
{
    return PortTable::instance().addExplicit(devicePath, description);
}
