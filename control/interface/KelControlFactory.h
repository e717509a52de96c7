#pragma once
// The root object of the control module's plugin: creates `CKelCtrl` for the
// class identifier in Kel.json.

#include "control/interface/IKelControlFactory.h"

#include <QObject>

class KelControlFactory : public QObject, public IKelControlFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IKelControlFactory_iid FILE "Kel.json")
    Q_INTERFACES(IKelControlFactory)
public:
    _DKel* createControl(QWidget* parent) override;
    _DKel* createControlOnDevice(QWidget* parent, const QString& devicePath,
                                 const QString& description) override;
    int addExplicitPort(const QString& devicePath, const QString& description) override;
};
