/*
 * Sets up a viewer test. StartViewer points user settings at the test folder, captures every help
 * URL, starts a seeded sensor simulator on a pty, and builds the document and main frame on its
 * device, counting each NewMeasAvailable in readings_. NewCommands, CommandsAfter and
 * WaitForCommand all read the simulator's command list through one cursor, seenCommands_, so each
 * command is handed out once. StartViewer moves the cursor past the start-up commands. TearDown
 * destroys the frame before the document, stops the simulator, and clears the help hooks.
 */
#include "ViewerTestSupport.h"

#include "control/interface/HelpFile.h"

#include <QSettings>

namespace kel::test {

QByteArray measurementLine(double concentration, double saturation, double temperature)
{
    // Values get two decimals and the line ends in CRLF. For example, (1.5, 2, 20) gives
    // "…Oxygen:\t1.50\tSaturation:\t2.00\tTemperature:\t20.00\r\n".
    return "MEASUREMENT\t4821\t1234\tOxygen:\t" + QByteArray::number(concentration, 'f', 2) + "\tSaturation:\t"
        + QByteArray::number(saturation, 'f', 2) + "\tTemperature:\t" + QByteArray::number(temperature, 'f', 2)
        + "\r\n";
}

void ViewerFixture::StartViewer(int interval, bool showStartup)
{
    ASSERT_TRUE(dir_.isValid());
    // The user's settings live in the test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KelView"));
        // Clearing first means only the value set below, if any, is present.
        settings.clear();
        if (!showStartup)
            settings.setValue(QStringLiteral("HideStartupDialog"), 1);
        settings.sync();
    }
    // The opener records each URL and reports success, so no desktop program is started.
    kel::help::setOpener([this](const QUrl& url) {
        opened_ << url;
        return true;
    });

    SimulatorOptions options;
    options.intervalSeconds = interval;
    options.linkPath = dir_.filePath("sensor");
    // A fixed seed makes the simulator's readings the same on each run.
    options.seed = 7;
    sim_ = std::make_unique<SensorSimulator>(options);
    QString error;
    ASSERT_TRUE(sim_->start(&error)) << error.toStdString();

    doc_ = std::make_unique<CKelViewDoc>();
    FrameOptions frameOptions;
    frameOptions.device = sim_->devicePath();
    frameOptions.deviceDescription = QStringLiteral("simulated sensor");
    frame_ = std::make_unique<CMainFrame>(doc_.get(), frameOptions);
    ASSERT_EQ(frame_->OnCreate(), 0) << frame_->ControlError().toStdString();
    frame_->InitialUpdate();
    QObject::connect(frame_->Control(), &_DKel::NewMeasAvailable, frame_.get(), [this] { ++readings_; });
    frame_->resize(1000, 700);
    frame_->show();
    pumpFor(20);
    // Discards the commands sent while starting, so later calls see only what the test causes.
    NewCommands();
}

void ViewerFixture::TearDown()
{
    // The window goes first, and only then is the simulator it talks to stopped.
    frame_.reset();
    doc_.reset();
    if (sim_)
        sim_->stop();
    sim_.reset();
    kel::help::setOpener({});
    kel::help::setSearchDirs({});
}

void ViewerFixture::Feed(double concentration, double saturation, double temperature)
{
    const int before = readings_;
    sim_->inject(measurementLine(concentration, saturation, temperature));
    // Waits up to 20 s for readings_ to grow past its value before the injection.
    ASSERT_TRUE(pumpUntil([&] { return readings_ > before; }, 20000));
}

QList<QByteArray> ViewerFixture::NewCommands()
{
    const QList<QByteArray> all = sim_->commandsReceived();
    // mid() from the cursor gives only the commands not handed out yet. The cursor then moves to
    // the end.
    const QList<QByteArray> fresh = all.mid(seenCommands_);
    seenCommands_ = int(all.size());
    return fresh;
}

QList<QByteArray> ViewerFixture::CommandsAfter(int count, int timeoutMs)
{
    QList<QByteArray> seen;
    pumpUntil(
        [&] {
            seen << NewCommands();
            return seen.size() >= count;
        },
        timeoutMs);
    // A short extra pump after the count is reached lets commands that follow close behind be
    // returned as well.
    pumpFor(30);  // anything further the sensor received shows up too
    seen << NewCommands();
    return seen;
}

bool ViewerFixture::WaitForCommand(const QByteArray& line, int timeoutMs)
{
    QList<QByteArray> seen;
    const bool found = pumpUntil(
        [&] {
            seen << NewCommands();
            // Every command seen while waiting is consumed, not only `line`, so NewCommands will
            // not return them again.
            return seen.contains(line);
        },
        timeoutMs);
    return found;
}

}  // namespace kel::test
