#include "control/interface/KelControlFactory.h"

#include "control/interface/CKelCtrl.h"
#include "control/link/PortTable.h"

#include <QRegularExpression>

namespace {

// A port number ("7" or "COM7", as the user knows the ports) or a device path.
int portNumberOf(const QString& device, const QString& description)
{
    static const QRegularExpression number(QStringLiteral("^(?:COM)?([0-9]{1,2})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(device);
    if (m.hasMatch()) {
        PortTable::instance().refresh();
        return m.captured(1).toInt();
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
