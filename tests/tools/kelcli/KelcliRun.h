#pragma once
// Running the built kelcli program as a user or a script runs it: its exit
// code, JSON event lines on stdout and messages on stderr.
#include "tests/control/link/LinkTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FastSimulator.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace kel::test {


inline QString kelcliPath()
{
#ifdef KEL_BIN_DIR
    const QString built = QStringLiteral(KEL_BIN_DIR);
#else
    const QString built = QCoreApplication::applicationDirPath() + "/../bin";
#endif
    const QString dir = qEnvironmentVariable("KEL_BIN_DIR", built);
    return QDir(dir).filePath("kelcli");
}

struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        for (const QByteArray& line : out.split('\n')) {
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject())
                list.append(doc.object());
        }
        return list;
    }
    QList<QJsonObject> events(const QString& name) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& o : events())
            if (o.value("event").toString() == name)
                list.append(o);
        return list;
    }
    QString describe() const
    {
        return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
            .arg(exitCode)
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

inline Outcome finish(QProcess& p, int timeoutMs)
{
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.crashed = true;
    }
    r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline Outcome kelcli(const QStringList& args, int timeoutMs = 15000,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    endWithTheTest(p);
    p.setProcessEnvironment(env);
    p.start(kelcliPath(), args);
    if (!p.waitForStarted(5000))
        return {};
    return finish(p, timeoutMs);
}

}  // namespace kel::test

namespace kel::test {

// A /bin/sh command line, for what QProcess cannot arrange (a closed or full
// standard output, a pipe whose reader quits).
inline Outcome runShell(const QString& script, int timeoutMs)
{
    QProcess p;
    endWithTheTest(p);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!p.waitForStarted(5000))
        return {};
    return finish(p, timeoutMs);
}

}  // namespace kel::test
