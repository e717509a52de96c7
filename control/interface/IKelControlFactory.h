#pragma once
// What a control module offers its host: the plugin's root object implements
// this interface, and its metadata names the class identifier it creates.

#include <QObject>
#include <QString>
#include <QtPlugin>

class _DKel;
class QWidget;

class IKelControlFactory {
public:
    virtual ~IKelControlFactory() = default;

    // Creates the control as a hidden child of `parent` and runs its creation
    // (which shows the port dialog before it returns). Never null.
    virtual _DKel* createControl(QWidget* parent) = 0;

    // Creates the control as createControl does, but on the serial device
    // `devicePath` (named as addExplicitPort does) instead of asking the user
    // for a port: for a host that was told its device, e.g. on its command
    // line. A device that cannot be opened is reported as at any port choice.
    virtual _DKel* createControlOnDevice(QWidget* parent, const QString& devicePath,
                                         const QString& description) = 0;

    // Names a serial device explicitly (a device given on a command line, a
    // simulated sensor), so that the module's port dialog lists it. Returns its
    // port number, 0 when all numbers are taken.
    virtual int addExplicitPort(const QString& devicePath, const QString& description) = 0;
};

#define IKelControlFactory_iid "org.kelview.IKelControlFactory/1.0"
Q_DECLARE_INTERFACE(IKelControlFactory, IKelControlFactory_iid)
