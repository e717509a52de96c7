// kelcli-plot as a program, run as `kelcli plot` (kelcli finds it beside
// itself, else on PATH, and says so when there is none): its picture is written whole or not at all (a
// full disk leaves no truncated file and names itself), a log comes from a
// pipe as well as from a file, file names are used byte for byte, a reader
// that goes away does not kill it, and a refused window says how to fix it.
#include "control/link/MeasurementLog.h"
#include "tests/tools/kelcli/KelcliRun.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace kel::test;

namespace {

QByteArray sampleLog(int count)
{
    QByteArray log;
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
    for (int i = 0; i < count; ++i)
        log += kel::formatLogRecord(start.addSecs(2 * i),
                                    "MEASUREMENT\t4821\t1234\tOxygen:\t250.1\tSaturation:\t95.2\tTemperature:\t20.3\r\n");
    return log;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString quoted(const QString& path)
{
    return "'" + path + "'";
}

// A small file system that fills up, where this process may make one.
class SmallDisk {
public:
    explicit SmallDisk(const QString& where) : path_(where)
    {
        mounted_ = ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=16k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount(QFile::encodeName(path_).constData());
    }
    bool ok() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

TEST(KelcliPlotOutput, FullDiskLeavesNoTruncatedPictureAndSaysWhy)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("r.kel");
    ASSERT_TRUE(writeFile(log, sampleLog(100)));
    const QString small = dir.filePath("small");
    ASSERT_TRUE(QDir().mkdir(small));
    SmallDisk disk(small);
    if (!disk.ok())
        GTEST_SKIP() << "no permission to mount a small tmpfs here";

    for (const char* name : {"chart.png", "chart.pdf"}) {
        SCOPED_TRACE(name);
        const QString out = small + "/" + name;
        const Outcome r = kelcli({"plot", log, "--out", out, "--size", "1200x900"});
        EXPECT_EQ(r.exitCode, 1) << r.describe().toStdString();
        EXPECT_TRUE(r.err.contains(QByteArray(std::strerror(ENOSPC)))) << r.describe().toStdString();
        EXPECT_TRUE(QDir(small).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << "neither the picture nor a temporary is left behind: "
            << QDir(small).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
    // An earlier picture of the same name stays as it was.
    ASSERT_TRUE(writeFile(small + "/old.png", "old"));
    const Outcome r = kelcli({"plot", log, "--out", small + "/old.png", "--size", "1200x900"});
    EXPECT_EQ(r.exitCode, 1);
    QFile old(small + "/old.png");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

TEST(KelcliPlotOutput, LogFromAPipe)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("r.kel");
    ASSERT_TRUE(writeFile(log, sampleLog(40)));
    for (const char* source : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(source);
        const QString out = dir.filePath(QStringLiteral("pipe%1.png").arg(source[0] == '-' ? 1 : 2));
        const Outcome r = runShell(QStringLiteral("cat %1 | %2 plot %3 --out %4")
                                       .arg(quoted(log), quoted(kelcliPath()), source, quoted(out)),
                                   15000);
        EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
        EXPECT_TRUE(r.out.contains("40 records")) << r.describe().toStdString();
        EXPECT_GT(QFile(out).size(), 1000);
    }
}

TEST(KelcliPlotOutput, NamesThatAreNotValidTextAreUsedByteForByte)
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + "/\xff\xfe-";
    const QByteArray log = base + "r.kel", out = base + "c.png";
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray content = sampleLog(10);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    // Through the shell, so the arguments reach kelcli as the raw bytes.
    const Outcome r = runShell(QStringLiteral("cd %1 && %2 plot \"$(printf '\\377\\376-r.kel')\" --out \"$(printf '\\377\\376-c.png')\"")
                                   .arg(quoted(dir.path()), quoted(kelcliPath())),
                               15000);
    EXPECT_EQ(r.exitCode, 0) << r.describe().toStdString();
    EXPECT_EQ(::access(out.constData(), F_OK), 0) << "the picture is made under the name given";
    // QTemporaryDir cannot name these files to remove them.
    ::unlink(log.constData());
    ::unlink(out.constData());
}

TEST(KelcliPlotOutput, ReaderThatGoesAwayKillsNothing)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("r.kel");
    ASSERT_TRUE(writeFile(log, sampleLog(20)));
    const QString out = dir.filePath("c.png");
    // kelcli's own status, through a file: its stdout reader quits at once.
    const Outcome s = runShell(QStringLiteral("{ %1 plot %2 --out %3; echo $? >%4; } | true")
                                   .arg(quoted(kelcliPath()), quoted(log), quoted(out), quoted(dir.filePath("st"))),
                               15000);
    QFile st(dir.filePath("st"));
    ASSERT_TRUE(st.open(QIODevice::ReadOnly)) << s.describe().toStdString();
    EXPECT_EQ(st.readAll().trimmed(), "0") << "not killed by SIGPIPE (141)\n" << s.describe().toStdString();
    EXPECT_GT(QFile(out).size(), 1000);
}

QString plotProgramPath()
{
    return QFileInfo(kelcliPath()).dir().filePath("kelcli-plot");
}

TEST(KelcliPlotOutput, KelcliRunsThePlotProgramBesideItElseOnPath)
{
    QTemporaryDir dir;
    // Beside kelcli, whatever PATH says; exit code and output are the plot program's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/nonexistent");
    const Outcome beside = kelcli({"plot", "--version"}, 15000, env);
    EXPECT_EQ(beside.exitCode, 0) << beside.describe().toStdString();
    EXPECT_TRUE(beside.out.startsWith("kelcli-plot ")) << beside.describe().toStdString();
    const Outcome usage = kelcli({"plot", "--size"}, 15000, env);
    EXPECT_EQ(usage.exitCode, 2) << usage.describe().toStdString();
    EXPECT_TRUE(usage.err.startsWith("kelcli-plot: ")) << usage.describe().toStdString();

    // A kelcli alone in its folder: the plot program on PATH, else a clear error.
    const QString lone = dir.filePath("kelcli");
    ASSERT_TRUE(QFile::copy(kelcliPath(), lone));
    QFile::setPermissions(lone, QFile::permissions(lone) | QFileDevice::ExeOwner);
    QProcess onPath;
    env.insert("PATH", QFileInfo(plotProgramPath()).path());
    onPath.setProcessEnvironment(env);
    onPath.start(lone, {"plot", "-V"});
    const Outcome found = finish(onPath, 15000);
    EXPECT_EQ(found.exitCode, 0) << found.describe().toStdString();
    EXPECT_TRUE(found.out.startsWith("kelcli-plot ")) << found.describe().toStdString();
    QProcess nowhere;
    env.insert("PATH", "/nonexistent");
    nowhere.setProcessEnvironment(env);
    nowhere.start(lone, {"plot", "-V"});
    const Outcome missing = finish(nowhere, 15000);
    EXPECT_EQ(missing.exitCode, 1) << missing.describe().toStdString();
    EXPECT_TRUE(missing.err.contains("cannot run kelcli-plot")) << missing.describe().toStdString();
}

TEST(KelcliPlotOutput, WindowTooLongNamesTheOptionsThatFixIt)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("r.kel");
    ASSERT_TRUE(writeFile(log, sampleLog(5)));
    const Outcome r = kelcli({"plot", log, "--out", dir.filePath("c.png"), "--interval", "86400", "--window", "100"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--window") && r.err.contains("--interval")) << r.describe().toStdString();
}

}  // namespace
