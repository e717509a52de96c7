// The viewer's command line: its options, and usage errors that end the
// program at once with status 2.

#include "viewer/app/CKelViewApp.h"

#include <gtest/gtest.h>

TEST(ViewerCommandLine, OptionsAndUsageErrors)
{
    // Each case gives the arguments (program name first) and the status ParseCommandLine must
    // return, where nullopt means the program runs. It also gives the options expected when it
    // runs.
    struct Case {
        QStringList args;
        std::optional<int> status;
        bool simulate;
        QString port;
        QStringList logs = {};
    };
    // --help and -V end with 0. An unknown option, --port without a value, --simulate with --port,
    // or log files with either option end with 2.
    const Case cases[] = {
        {{"kelview"}, std::nullopt, false, ""},
        {{"kelview", "--simulate"}, std::nullopt, true, ""},
        {{"kelview", "--port", "/dev/ttyUSB0"}, std::nullopt, false, "/dev/ttyUSB0"},
        {{"kelview", "--port=COM3"}, std::nullopt, false, "COM3"},
        {{"kelview", "--help"}, 0, false, ""},
        {{"kelview", "-V"}, 0, false, ""},
        {{"kelview", "--bogus"}, 2, false, ""},
        {{"kelview", "--port"}, 2, false, ""},
        {{"kelview", "--simulate", "--port", "3"}, 2, false, ""},
        {{"kelview", "ship.kel", "day2.csv"}, std::nullopt, false, "", {"ship.kel", "day2.csv"}},
        {{"kelview", "--port", "3", "ship.kel"}, 2, false, ""},
        {{"kelview", "ship.kel", "--simulate"}, 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ViewerOptions options;
        const std::optional<int> status = CKelViewApp::ParseCommandLine(c.args, &options);
        EXPECT_EQ(status, c.status);
        // The options are checked only when parsing says the program runs.
        if (!c.status) {
            EXPECT_EQ(options.simulate, c.simulate);
            EXPECT_EQ(options.port, c.port);
            EXPECT_EQ(options.logs, c.logs);
        }
    }
}
