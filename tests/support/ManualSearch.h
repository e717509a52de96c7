#pragma once
// The help looks for the manual only where a test says, not in the build
// tree's documentation or the test's working folder, while a ManualOnlyIn
// lives; the folders it searched before and the working folder come back
// when it goes, however the test ends.

#include "control/interface/HelpFile.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace kel::test {

class ManualOnlyIn {
public:
    // Searches `dir` only, from an empty working folder; without a folder
    // there is no manual anywhere.
    explicit ManualOnlyIn(const QString& dir = {})
        : cwd_(QDir::currentPath())
    {
        QDir::setCurrent(empty_.path());
        kel::help::setSearchDirs({dir.isEmpty() ? empty_.path() : dir});
    }
    ~ManualOnlyIn()
    {
        QDir::setCurrent(cwd_);
        kel::help::setSearchDirs({});
    }
    ManualOnlyIn(const ManualOnlyIn&) = delete;
    ManualOnlyIn& operator=(const ManualOnlyIn&) = delete;

private:
    QTemporaryDir empty_;
    QString cwd_;
};

}  // namespace kel::test
