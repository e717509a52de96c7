// The real program under Xvfb on a simulated sensor (kelsim on a
// pseudo-terminal, given with --port), typed at as a person would with key
// events: a negative sampling interval and a negative air pressure in the
// calibration wizard are refused with a message, and neither reaches the
// sensor. Escape then leaves each dialog, the wizard and the About box.

#include "RealProgram.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using kel::test::RealProgram;
using kel::test::kBin;

namespace {

class TypedRefusals : public RealProgram {
protected:
    void TearDown() override
    {
        RealProgram::TearDown();
        sensor_.terminate();
        sensor_.waitForFinished(30000);
    }

    // Starts kelsim sampling every 2 s, echoing what it receives; returns its device.
    QString StartSensor()
    {
        kel::test::endWithTheTest(sensor_);
        sensor_.start(kBin + "/kelsim", {QStringLiteral("--interval"), QStringLiteral("2"), QStringLiteral("--verbose")});
        if (!sensor_.waitForStarted(30000))
            return {};
        const QByteArray out = kel::test::firstLine(sensor_);
        return QString::fromLocal8Bit(out.left(out.indexOf('\n')).trimmed());
    }

    // Every command the sensor has received so far.
    QStringList Received()
    {
        log_ += sensor_.readAllStandardError();
        QStringList lines;
        static const QRegularExpression received(QStringLiteral("^kelsim: received (.*)$"),
                                                 QRegularExpression::MultilineOption);
        for (auto it = received.globalMatch(QString::fromLatin1(log_)); it.hasNext();)
            lines << it.next().captured(1);
        return lines;
    }
    bool WaitForReceived(const QString& line, int seconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Received().contains(line)) {
            if (clock.elapsed() > seconds * 1000)
                return false;
            sensor_.waitForReadyRead(100);
        }
        return true;
    }

    // The visible windows whose title matches `pattern`, oldest first.
    QStringList Windows(const QString& pattern)
    {
        QByteArray out;
        XDoTool({"search", "--onlyvisible", "--name", pattern}, &out);
        return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits until `count` such windows are up; returns the newest ("" on time-out).
    QString WaitForWindows(const QString& pattern, int count, int seconds = 30)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QStringList found = Windows(pattern);
            if (found.size() == count)
                return count ? found.last() : QStringLiteral("none");
            if (clock.elapsed() > seconds * 1000)
                return {};
            QThread::msleep(200);
        }
    }
    // Gives `window` the keyboard, then presses each key (or types a "type:" text).
    void Press(const QString& window, const QStringList& keys)
    {
        ASSERT_TRUE(XDoTool({"windowfocus", "--sync", window})) << window.toStdString();
        QThread::msleep(300);
        for (const QString& key : keys) {
            if (key.startsWith(QLatin1String("type:")))
                ASSERT_TRUE(XDoTool({"type", "--delay", "50", "--", key.mid(5)}));
            else
                ASSERT_TRUE(XDoTool({"key", key}));
            QThread::msleep(150);
        }
    }

    QProcess sensor_;
    QByteArray log_;
};

TEST_F(TypedRefusals, ANegativeIntervalAndANegativeAirPressureNeverReachTheSensor)
{
    const QString device = StartSensor();
    ASSERT_FALSE(device.isEmpty()) << "kelsim did not start";
    StartViewer({QStringLiteral("--port"), device});
    ASSERT_TRUE(WaitForReceived("Get_Interval", 30)) << "no contact";
    const QString frame = WaitForWindows("Optode Oxygen Support Software$", 1, 30);
    ASSERT_FALSE(frame.isEmpty()) << "no main window";

    // DAQ Settings > Sample Interval; Minutes -5; OK.
    Press(frame, {"alt+d", "s"});
    const QString interval = WaitForWindows("^Sampling Interval Setting$", 1);
    ASSERT_FALSE(interval.isEmpty()) << "no interval dialog";
    Press(interval, {"Tab", "ctrl+a", "type:-5", "Return"});
    const QString refusal = WaitForWindows("^Sampling Interval Setting$", 2);
    ASSERT_FALSE(refusal.isEmpty()) << "no message about the negative minutes";
    Press(refusal, {"Return"});
    ASSERT_FALSE(WaitForWindows("^Sampling Interval Setting$", 1).isEmpty()) << "the dialog did not stay open";
    Press(interval, {"Escape"});
    ASSERT_FALSE(WaitForWindows("^Sampling Interval Setting$", 0).isEmpty()) << "Escape did not close the dialog";

    // Tools > Calibrate; past the welcome and foil pages; air pressure -5; Next.
    Press(frame, {"alt+t", "c"});
    ASSERT_TRUE(WaitForReceived("Set_Interval(0)", 30)) << "the wizard made no contact";
    const QString welcome = WaitForWindows("^2 Points Calibration - Welcome$", 1);
    ASSERT_FALSE(welcome.isEmpty());
    Press(welcome, {"Return"});
    ASSERT_TRUE(WaitForReceived("Get_All", 10));
    const QString foil = WaitForWindows("^2 Points Calibration - Sensing Foil Properties$", 1);
    ASSERT_FALSE(foil.isEmpty());
    QThread::msleep(3000);  // the coefficients arrive (not to be seen from outside the program)
    Press(foil, {"Return"});
    const QString pressure = WaitForWindows("^2 Points Calibration - Ambient Air Pressure$", 1);
    ASSERT_FALSE(pressure.isEmpty()) << "not on the air pressure page";
    Press(pressure, {"ctrl+a", "type:-5", "Return"});
    const QString tooLow = WaitForWindows("^2 Points Calibration - Ambient Air Pressure$", 2);
    ASSERT_FALSE(tooLow.isEmpty()) << "no message about the negative air pressure";
    Press(tooLow, {"Return"});
    ASSERT_FALSE(WaitForWindows("^2 Points Calibration - Ambient Air Pressure$", 1).isEmpty())
        << "the wizard left the page";
    // Escape cancels the wizard; the sensor gets its interval back.
    const int before = int(Received().count("Set_Interval(2)"));
    Press(pressure, {"Escape"});
    ASSERT_FALSE(WaitForWindows("^2 Points Calibration", 0).isEmpty()) << "Escape did not cancel the wizard";
    QElapsedTimer clock;
    clock.start();
    while (Received().count("Set_Interval(2)") == before && clock.elapsed() < 30000)
        sensor_.waitForReadyRead(100);
    EXPECT_EQ(Received().count("Set_Interval(2)"), before + 1);

    // Escape closes the About box too.
    Press(frame, {"alt+h", "a"});
    const QString about = WaitForWindows("^About KelView$", 1);
    ASSERT_FALSE(about.isEmpty()) << "no About box";
    Press(about, {"Escape"});
    EXPECT_FALSE(WaitForWindows("^About KelView$", 0).isEmpty()) << "Escape did not close the About box";

    const QStringList all = Received();
    for (const QString& line : all) {
        EXPECT_FALSE(line.contains("(-")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("Set_CalAirPressure")) << line.toStdString();
    }
}

}  // namespace
