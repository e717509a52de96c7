// The sensor's commands and the help of the bare commands, worded as the
// sensor manual words them (typos included: users know these texts).
#include "control/calibration/CCommandCatalogue.h"

namespace {

// One catalogue entry: the name as it goes on the wire and its help, both plain ASCII literals
// read with fromLatin1.
struct Command {
    const char* name;
    const char* help;
};

// Sized by kCount, so a sixth entry fails to compile; the position is the index CommandName and
// CommandHelp take, and "Sample" at 0 is what the command dialog opens with.
constexpr Command kCommands[CCommandCatalogue::kCount] = {
    {"Sample", "Use this command to execute a single oxygen measurement."},
    {"Calibrate",
     "This command execute the calibration function\r\n"
     ". Normally, the user should use the calibration wizard found under the tools menu to "
     "calibrate the sensor instead of calibration the sensor manually"},
    {"CalAir",
     "This command causes the sensor to collect calibration data in air.\r\n"
     "This command is normally not executed by the user."},
    {"CalZero",
     "This command causes the sensor to collect calibration data in zero solution.\r\n"
     "This command is normally not executed by the user."},
    {"Test",
     "This command execute a test function.\r\n"
     "See the sensor manual for instructions regarding how to interpret the resultof the test. "
     "This command is normally not excuted by the user."},
};

// Help for the lines sent as they stand; looked up by name, so the order here carries no meaning.
constexpr Command kBareCommands[] = {
    {"Get_All", "Get All Properties.\r\n\r\n Causes the sensor to return all properties."},
    {"Save",
     "Store current settings.\r\n\r\n"
     "A modified property will not be effective before the Save command is executed. Note that "
     "KelView automatically runs the Save command after a property has been modified."},
    {"Load",
     "Load stored settings\r\n\r\n"
     " Run this command to make the current sensor setting effective. It should not be "
     "neccessary to use this command when setting up the sensor by use of KelView."},
    {"Help", "Print help information"},
};

// Guards both index lookups: -1 for nothing picked and any index of 5 or more give empty results
// instead of reading past the table.
bool inRange(int index) { return index >= 0 && index < CCommandCatalogue::kCount; }

}  // namespace

QByteArray CCommandCatalogue::CommandName(int index) const
{
    return inRange(index) ? QByteArray(kCommands[index].name) : QByteArray();
}

QString CCommandCatalogue::CommandHelp(int index) const
{
    return inRange(index) ? QString::fromLatin1(kCommands[index].help) : QString();
}

QString CCommandCatalogue::BareCommandHelp(const QByteArray& name) const
{
    // Linear search over four entries; only an exact byte match counts, so "save" or "Get_all"
    // give an empty help.
    for (const Command& c : kBareCommands)
        if (name == c.name)
            return QString::fromLatin1(c.help);
    return {};
}
