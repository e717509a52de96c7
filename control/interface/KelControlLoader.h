#pragma once
// Host side of the control mechanism: finds the installed module whose plugin
// metadata carries a class identifier, loads it and creates the control.
//
// Where modules are looked for, in order: the directories handed to the
// constructor, then those in KEL_PLUGIN_PATH (separated as PATH is), the
// program's own directory, "../bin" beside it (build trees keep tests in a
// sibling folder) and "../lib/kel" (an installed tree).
//
// Modules are never unloaded: controls created from them may live as long as
// the process.

#include "control/interface/KelExport.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class _DKel;
class IKelControlFactory;
class QWidget;

class KELINTERFACE_EXPORT KelControlLoader {
public:
    explicit KelControlLoader(const QStringList& extraDirs = {});

    QStringList searchDirs() const { return dirs_; }

    // The factory of the module offering `classId` (braces, any letter case),
    // or null with errorString() set.
    IKelControlFactory* factory(const QString& classId);
    // The module's metadata (classId, progId, displayName, ...), empty when none.
    QJsonObject metaData(const QString& classId);
    // Creates the control as a hidden child of `parent`, or returns null with
    // errorString() set.
    _DKel* create(const QString& classId, QWidget* parent);
    // The same on a given serial device, without the port question.
    _DKel* createOnDevice(const QString& classId, QWidget* parent, const QString& devicePath,
                          const QString& description);

    QString errorString() const { return error_; }
    QString modulePath() const { return modulePath_; }

private:
    bool find(const QString& classId, QString* path, QJsonObject* meta);

    QStringList dirs_;
    QString error_;
    QString modulePath_;
};
