// The real program as a person meets it: kelview on the built-in simulated
// sensor, in a real X server (Xvfb), looked at through screenshots. The
// window appears, the three curves are drawn, and the space key on the plot
// stops and starts sampling (the toolbar's button turns from pause to play
// and back, and the chart stands still while sampling is off).

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kBin = QStringLiteral(KEL_BIN_DIR);

class XServer {
public:
    bool start()
    {
        // -displayfd: the server picks a free display and prints its number when ready.
        process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!process_.waitForStarted(5000))
            return false;
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~XServer()
    {
        process_.terminate();
        process_.waitForFinished(3000);
    }
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(x_.start()) << "Xvfb did not start (is the xvfb package installed?)";
        QDir().mkpath(dir_.filePath("config"));
        QFile settings(dir_.filePath("config/KelView.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nHideStartupDialog=1\n");
        settings.close();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", x_.display());
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    }
    void TearDown() override
    {
        if (viewer_.state() != QProcess::NotRunning) {
            viewer_.terminate();
            if (!viewer_.waitForFinished(5000))
                viewer_.kill();
        }
    }

    QImage Screenshot()
    {
        QProcess grab;
        grab.setProcessEnvironment(env_);
        const QString file = dir_.filePath(QStringLiteral("shot%1.png").arg(shots_++));
        grab.start(kBin + "/../tests/kel_screen_grab", {file});
        grab.waitForFinished(10000);
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    bool XDoTool(const QStringList& args)
    {
        QProcess tool;
        tool.setProcessEnvironment(env_);
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(5000) && tool.exitCode() == 0;
    }
    // Pixels of exactly this colour inside `area`.
    static int Count(const QImage& image, const QRect& area, QRgb colour)
    {
        int n = 0;
        const QRect r = area & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    QImage WaitFor(const std::function<bool(const QImage&)>& seen, int seconds)
    {
        QImage shot;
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

// The play triangle of the toolbar's Start/Stop button (sampling off).
constexpr QRgb kPlayGreen = qRgb(0x1a, 0x8f, 0x2a);

TEST_F(EndToEnd, TheWindowShowsLiveCurvesAndSpaceStopsAndStartsSampling)
{
    viewer_.setProcessEnvironment(env_);
    viewer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer_.start(kBin + "/kelview", {QStringLiteral("--simulate")});
    ASSERT_TRUE(viewer_.waitForStarted(5000));

    // The plot fills the upper part of the window; the curves are red,
    // green and blue on white.
    const QRect plot(0, 60, 1024, 380);
    const QImage live = WaitFor(
        [&](const QImage& s) {
            return Count(s, plot, qRgb(255, 0, 0)) > 20 && Count(s, plot, qRgb(0, 255, 0)) > 20
                && Count(s, plot, qRgb(0, 0, 255)) > 20;
        },
        60);
    ASSERT_GT(Count(live, plot, qRgb(0, 255, 0)), 20) << "no curves drawn; last screenshot in "
                                                      << dir_.path().toStdString();
    const QRect toolbar(0, 0, 200, 60);
    EXPECT_EQ(Count(live, toolbar, kPlayGreen), 0);

    // A click on the plot gives it the keyboard; space stops sampling.
    ASSERT_TRUE(XDoTool({"mousemove", "500", "250", "click", "1"}));
    ASSERT_TRUE(XDoTool({"key", "space"}));
    const QImage stopped = WaitFor([&](const QImage& s) { return Count(s, toolbar, kPlayGreen) > 5; }, 10);
    ASSERT_GT(Count(stopped, toolbar, kPlayGreen), 5) << "the toolbar does not show sampling as stopped";
    // Nothing moves while it is off (the simulated sensor samples every 2 s).
    QThread::msleep(5000);
    const QImage later = Screenshot();
    EXPECT_EQ(stopped.copy(plot), later.copy(plot)) << "the chart moved while sampling was off";

    ASSERT_TRUE(XDoTool({"key", "space"}));
    const QImage running = WaitFor(
        [&](const QImage& s) { return Count(s, toolbar, kPlayGreen) == 0 && s.copy(plot) != later.copy(plot); },
        15);
    EXPECT_EQ(Count(running, toolbar, kPlayGreen), 0);
    EXPECT_NE(running.copy(plot), later.copy(plot)) << "the chart did not move after sampling restarted";
}

}  // namespace
