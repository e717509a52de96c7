/*
 * Runs the real kelview binary on a private Xvfb display for end-to-end tests. XServer starts Xvfb
 * and reads back the display number it picked. RealProgram::SetUp starts that server, writes a
 * config file in the test folder that hides the startup dialog, and builds one environment with
 * DISPLAY, the xcb platform and XDG_CONFIG_HOME set. The viewer, the screen grabber and xdotool
 * all run with that environment, so SetUp must run before StartViewer, Screenshot or XDoTool.
 * TearDown ends a viewer that is still running.
 */
#pragma once
// The real program in a real X server (Xvfb), as a person meets it: start
// kelview, look at the display through screenshots, and press keys and click
// with xdotool.

#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace kel::test {

// KEL_BIN_DIR is set at build time; kelview and the screen grabber are found relative to it.
inline const QString kBin = QStringLiteral(KEL_BIN_DIR);

// The first line a program prints on its standard output, with its line
// end; what came when 30 s have passed without one.
inline QByteArray firstLine(QProcess& process)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Each round waits up to 100 ms and then checks all output gathered so far, so a line split
    // across reads is still found.
    while (!out.contains('\n') && clock.elapsed() < 30000) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return out;
}

class XServer {
public:
    bool start()
    {
        // -displayfd: the server picks a free display and prints its number when ready.
        endWithTheTest(process_);
        process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!process_.waitForStarted(30000))
            return false;
        // The display number is whatever Xvfb wrote before the newline. display_ is set even after
        // a timeout, but start() reports success only when a whole line came.
        const QByteArray out = firstLine(process_);
        display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~XServer()
    {
        // The server is asked to end and waited for, but never killed.
        process_.terminate();
        process_.waitForFinished(30000);
    }
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(x_.start()) << "Xvfb did not start (is the xvfb package installed?)";
        QDir().mkpath(dir_.filePath("config"));
        QFile settings(dir_.filePath("config/KelView.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // HideStartupDialog=1 lets the viewer start without its startup box. The path matches
        // KelView.conf under the XDG_CONFIG_HOME set below.
        settings.write("[General]\nHideStartupDialog=1\n");
        settings.close();
        // The system environment is copied first and then overridden, so each child keeps PATH and
        // the rest but sees this display and config folder.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", x_.display());
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    }
    void TearDown() override
    {
        if (viewer_.state() != QProcess::NotRunning) {
            viewer_.terminate();
            // A viewer that ignores terminate within 30 s is killed so the next test starts clean.
            if (!viewer_.waitForFinished(30000))
                viewer_.kill();
        }
    }

    // Starts kelview with `args`, its errors on the test's own.
    void StartViewer(const QStringList& args)
    {
        viewer_.setProcessEnvironment(env_);
        // The viewer's stderr goes straight to the test's own stderr, while its stdout stays
        // readable through viewer_.
        viewer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTheTest(viewer_);
        viewer_.start(kBin + "/kelview", args);
        ASSERT_TRUE(viewer_.waitForStarted(30000));
    }

    QImage Screenshot()
    {
        QProcess grab;
        grab.setProcessEnvironment(env_);
        // shots_ numbers the files, so each screenshot gets a new file and earlier ones are kept.
        const QString file = dir_.filePath(QStringLiteral("shot%1.png").arg(shots_++));
        grab.start(kBin + "/../tests/kel_screen_grab", {file});
        grab.waitForFinished(30000);
        // If the grab fails, loading the file gives a null image, which WaitFor skips. RGB32 makes
        // pixel() values compare directly with the QRgb in Count.
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    bool XDoTool(const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 30000)
    {
        QProcess tool;
        tool.setProcessEnvironment(env_);
        tool.start(QStringLiteral("xdotool"), args);
        // Success needs both a finish in time and exit code 0. Stdout is handed back either way.
        const bool ok = tool.waitForFinished(timeoutMs) && tool.exitCode() == 0;
        if (out)
            *out = tool.readAllStandardOutput();
        return ok;
    }
    // Pixels of exactly this colour inside `area`.
    static int Count(const QImage& image, const QRect& area, QRgb colour)
    {
        int n = 0;
        // The area is clipped to the image, so a rectangle partly off-screen counts only its
        // visible part, and one fully off-screen gives 0.
        const QRect r = area & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    QImage WaitFor(const std::function<bool(const QImage&)>& seen, int seconds)
    {
        QImage shot;
        // Takes two screenshots a second for `seconds` seconds. If none matches, it still returns
        // the last shot (possibly null), so callers must check it again.
        for (int i = 0; i < seconds * 2; ++i) {
            shot = Screenshot();
            if (!shot.isNull() && seen(shot))
                return shot;
            QThread::msleep(500);
        }
        return shot;
    }

    QTemporaryDir dir_;
    XServer x_;
    QProcessEnvironment env_;
    QProcess viewer_;
    int shots_ = 0;
};

}  // namespace kel::test
