// The real program opening a recording from its command line, in a real X
// server: no sensor anywhere, the window titled with the file, and the
// recording's curves drawn where its values put them (the concentration
// climbs through the night, the saturation stays level).
#include "RealProgram.h"

#include "control/link/MeasurementLog.h"

#include <QDateTime>

#include <cmath>

namespace {

using kel::test::RealProgram;

class ReviewEndToEnd : public RealProgram {};

// The mean row of the pixels of a colour in the columns [x0, x1) of `area`.
double meanRow(const QImage& image, const QRect& area, int x0, int x1, QRgb colour)
{
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixel(x, y) == colour) {
                sum += y;
                ++n;
            }
    return n > 0 ? sum / n : -1;
}

TEST_F(ReviewEndToEnd, OpensALogFromTheCommandLineAndDrawsItsCurves)
{
    // Four hours across midnight, one reading every 2 s.
    QByteArray log;
    const QDateTime start(QDate(2026, 12, 1), QTime(22, 0), Qt::LocalTime);
    for (int i = 0; i < 7200; ++i) {
        const double climb = 50.0 + 200.0 * i / 7200;
        log += kel::formatLogRecord(start.addSecs(2 * i),
                                    "MEASUREMENT\t4821\t1234\tOxygen:\t" + QByteArray::number(climb, 'f', 2)
                                        + "\tSaturation:\t90.00\tTemperature:\t"
                                        + QByteArray::number(15 + 5 * std::sin(i / 600.0), 'f', 2) + "\r\n");
    }
    QFile file(dir_.filePath("ship.kel"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();

    StartViewer({file.fileName()});

    const QRect plot(0, 80, 1024, 480);
    const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
    const QImage shot = WaitFor(
        [&](const QImage& s) { return Count(s, plot, blue) > 300 && Count(s, plot, green) > 300 && Count(s, plot, red) > 300; },
        30);
    ASSERT_GT(Count(shot, plot, blue), 300) << "no curves drawn; screenshots in " << dir_.path().toStdString();
    shot.save(dir_.filePath("review.png"));
    if (const char* keep = std::getenv("KEL_KEEP_SCREENSHOT"))
        shot.save(QString::fromLocal8Bit(keep));
    // The concentration (red, as live) climbs: higher on the screen at the right than at the left.
    const double left = meanRow(shot, plot, 150, 300, red), right = meanRow(shot, plot, 700, 850, red);
    ASSERT_GT(left, 0);
    ASSERT_GT(right, 0);
    EXPECT_GT(left - right, 100) << "left " << left << ", right " << right;
    // The saturation (green) is level.
    const double gLeft = meanRow(shot, plot, 150, 300, green), gRight = meanRow(shot, plot, 700, 850, green);
    EXPECT_NEAR(gLeft, gRight, 3.0);

    QProcess name;
    name.setProcessEnvironment(env_);
    name.start(QStringLiteral("xdotool"), {"search", "--name", "ship.kel - Optode Oxygen Support Software"});
    ASSERT_TRUE(name.waitForFinished(30000));
    EXPECT_EQ(name.exitCode(), 0) << "no window titled with the log";
}

}  // namespace
