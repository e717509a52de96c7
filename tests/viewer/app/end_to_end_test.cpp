// The real program as a person meets it: kelview on the built-in simulated
// sensor, in a real X server (Xvfb), looked at through screenshots. The
// window appears, the three curves are drawn, and the space key on the plot
// stops and starts sampling (the toolbar's button turns from pause to play
// and back, and the chart stands still while sampling is off).

#include "RealProgram.h"

using kel::test::RealProgram;

namespace {

class EndToEnd : public RealProgram {};

// The play triangle of the toolbar's Start/Stop button (sampling off).
constexpr QRgb kPlayGreen = qRgb(0x1a, 0x8f, 0x2a);

TEST_F(EndToEnd, TheWindowShowsLiveCurvesAndSpaceStopsAndStartsSampling)
{
    StartViewer({QStringLiteral("--simulate")});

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
    QImage stopped = WaitFor([&](const QImage& s) { return Count(s, toolbar, kPlayGreen) > 5; }, 30);
    ASSERT_GT(Count(stopped, toolbar, kPlayGreen), 5) << "the toolbar does not show sampling as stopped";
    // A reading the sensor sent before it heard the stop may still be drawn
    // (on a loaded machine the stop can take a while to reach it): the chart
    // is taken once it has stood still for longer than the sensor's 2 s
    // interval. One that never stands still fails below.
    for (int tries = 0; tries < 10; ++tries) {
        QThread::msleep(2500);
        const QImage next = Screenshot();
        const bool still = next.copy(plot) == stopped.copy(plot);
        stopped = next;
        if (still)
            break;
    }
    // Nothing moves while it is off (the simulated sensor samples every 2 s).
    QThread::msleep(5000);
    const QImage later = Screenshot();
    EXPECT_EQ(stopped.copy(plot), later.copy(plot)) << "the chart moved while sampling was off";

    ASSERT_TRUE(XDoTool({"key", "space"}));
    const QImage running = WaitFor(
        [&](const QImage& s) { return Count(s, toolbar, kPlayGreen) == 0 && s.copy(plot) != later.copy(plot); },
        30);
    EXPECT_EQ(Count(running, toolbar, kPlayGreen), 0);
    EXPECT_NE(running.copy(plot), later.copy(plot)) << "the chart did not move after sampling restarted";
}

}  // namespace
