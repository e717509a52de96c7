/*
 * Builds an ordered list of plugin folders without repeats, then scans them for the first library
 * whose plugin metadata names the factory interface and the wanted class identifier. Only that
 * library is loaded. factory() records its path and clears the last error, while each failure
 * leaves a message in error_ for errorString(). create and createOnDevice only forward to the
 * factory.
 */
#include "control/interface/KelControlLoader.h"

#include "control/interface/DKel.h"
#include "control/interface/IKelControlFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QLibrary>
#include <QPluginLoader>

namespace {

QString normalisedId(QString id)
{
    // Identifiers are compared in one form: trimmed, upper case, in braces. For example " abc-1 "
    // and "{ABC-1}" both become "{ABC-1}".
    id = id.trimmed().toUpper();
    if (!id.startsWith(u'{'))
        id.prepend(u'{');
    if (!id.endsWith(u'}'))
        id.append(u'}');
    return id;
}

}  // namespace

KelControlLoader::KelControlLoader(const QStringList& extraDirs)
{
    QStringList dirs = extraDirs;
    const QString env = qEnvironmentVariable("KEL_PLUGIN_PATH");
    // Empty entries, such as a trailing separator, are skipped.
    if (!env.isEmpty())
        dirs += env.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty()) {
        dirs << appDir << appDir + QStringLiteral("/../bin")
             << appDir + QStringLiteral("/../lib/kel");
    }
    for (const QString& dir : std::as_const(dirs)) {
        // Relative folders resolve against the working directory at construction. Cleaning folds
        // "..", so a folder named two ways is kept once, at its first position.
        const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
        if (!dirs_.contains(clean))
            dirs_ << clean;
    }
}

bool KelControlLoader::find(const QString& classId, QString* path, QJsonObject* meta)
{
    const QString wanted = normalisedId(classId);
    for (const QString& dir : std::as_const(dirs_)) {
        // Folders are tried in list order and files in name order, so the first match wins.
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            // isLibrary judges by the file name's suffix alone.
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            // Reading the metadata does not run any code of the module.
            const QPluginLoader probe(file.absoluteFilePath());
            const QJsonObject all = probe.metaData();
            // A module built for another interface identifier, including another version of it, is
            // skipped.
            if (all.value(QStringLiteral("IID")).toString() != QLatin1String(IKelControlFactory_iid))
                continue;
            const QJsonObject data = all.value(QStringLiteral("MetaData")).toObject();
            // The plugin's own fields, including classId, sit under the "MetaData" key of the
            // loader's object.
            if (normalisedId(data.value(QStringLiteral("classId")).toString()) != wanted)
                continue;
            *path = file.absoluteFilePath();
            *meta = data;
            return true;
        }
    }
    // Reached only when nothing matched. The message lists every folder searched.
    error_ = QStringLiteral("No installed control module offers the class %1 (searched: %2)")
                 .arg(classId, dirs_.join(QStringLiteral(", ")));
    return false;
}

QJsonObject KelControlLoader::metaData(const QString& classId)
{
    QString path;
    QJsonObject meta;
    // Unlike factory(), this neither loads the module nor clears an earlier error.
    return find(classId, &path, &meta) ? meta : QJsonObject();
}

IKelControlFactory* KelControlLoader::factory(const QString& classId)
{
    QString path;
    QJsonObject meta;
    if (!find(classId, &path, &meta))
        return nullptr;
    // A QPluginLoader does not unload its library when destroyed, so the factory stays valid after
    // this local loader goes out of scope.
    QPluginLoader loader(path);
    QObject* root = loader.instance();
    auto* factory = qobject_cast<IKelControlFactory*>(root);
    // A failed load (null root) and a root of another type are both reported with the loader's
    // message.
    if (!factory) {
        error_ = QStringLiteral("The control module %1 could not be loaded: %2")
                     .arg(path, loader.errorString());
        return nullptr;
    }
    modulePath_ = path;
    error_.clear();
    return factory;
}

_DKel* KelControlLoader::create(const QString& classId, QWidget* parent)
{
    IKelControlFactory* f = factory(classId);
    return f ? f->createControl(parent) : nullptr;
}

_DKel* KelControlLoader::createOnDevice(const QString& classId, QWidget* parent,
                                        const QString& devicePath, const QString& description)
{
    IKelControlFactory* f = factory(classId);
    return f ? f->createControlOnDevice(parent, devicePath, description) : nullptr;
}
