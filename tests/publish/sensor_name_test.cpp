// The one rule that names a sensor in files and topics, and the one that
// takes its identity from a measurement line.

#include "control/link/MeasurementIdentity.h"
#include "publish/SensorName.h"

#include <gtest/gtest.h>

#include <set>

using namespace kel::publish;
using kel::measurementIdentity;

// Each case gives model, serial and expected name; an expected name ending in '~' marks a
// shortened one.
TEST(SensorName, PlainNamesStayAndEverythingElseIsEscaped)
{
    const struct {
        QByteArray model, serial, name;
    } cases[] = {
        {"4821", "1234", "4821-1234"},
        {"4821", "SN-12_3.a", "4821-SN-12_3.a"},
        {"4821-1", "23", "4821%2D1-23"},  // the separator is the first '-'
        {"4821", "1-23", "4821-1-23"},
        {"4821", "../../x", "4821-%2E.%2F..%2Fx"},
        {".hidden", "1", "%2Ehidden-1"},
        {"48 21", "a+b#c", "48%2021-a%2Bb%23c"},
        {"4821", "s\xc3\xbc" "d", "4821-s%C3%BCd"},  // non-ASCII bytes, UTF-8 or not
        {"4821", "\xb5", "4821-%B5"},
        {"4821", "100%", "4821-100%25"},
        {"4821", "\"q'", "4821-%22q%27"},
        {"4821", QByteArray(40, '7'), "4821-" + QByteArray(32, '7') + "~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        const QByteArray name = sensorName(c.model, c.serial);
        // A 40-character serial is cut to 32, followed by '~' and eight more characters, so only
        // the prefix and the size, 38 + 8 = 46, are checked.
        if (c.name.endsWith('~')) {
            EXPECT_TRUE(name.startsWith(c.name)) << name.toStdString();
            EXPECT_EQ(name.size(), c.name.size() + 8);
        } else {
            EXPECT_EQ(name, c.name);
        }
        // Plain exactly when the name is model, '-' and serial unchanged: true for "4821"/"1-23",
        // and false once anything is escaped or cut.
        EXPECT_EQ(sensorNameIsPlain(c.model, c.serial), name == c.model + '-' + c.serial);
    }
}

TEST(SensorName, TwoSensorsNeverShareAName)
{
    // Pairs a looser rule would merge: a '-' in model or serial, text that already looks escaped,
    // '_' against '/', and long serials that differ only past the cut or equal its first 32
    // characters.
    const std::pair<QByteArray, QByteArray> sensors[] = {
        {"4821-1", "23"}, {"4821", "1-23"}, {"4821", "1%2D23"}, {"4821%2D1", "23"}, {"4821_1", "23"},
        {"4821", "1/23"}, {"4821", "1_23"}, {"4821", "1%2F23"}, {"4821", QByteArray(40, '7')},
        {"4821", QByteArray(39, '7') + '8'}, {"4821", QByteArray(32, '7')},
    };
    std::set<QByteArray> names;
    for (const auto& [model, serial] : sensors)
        names.insert(sensorName(model, serial));
    // The set keeps equal names only once, so its size matches only when all names differ.
    EXPECT_EQ(names.size(), std::size(sensors));
}

TEST(MeasurementIdentity, OneRuleForTheLineAsSentAndAsShown)
{
    const struct {
        QByteArray line;
        const char* model;  // nullptr: no identity
        const char* serial;
    } cases[] = {
        {"MEASUREMENT\t4821\t1234\tOxygen:\t250.5\tSaturation:\t95.1", "4821", "1234"},
        {"MEASUREMENT    4821    1234    Oxygen:   250.5", "4821", "1234"},  // a line list's tabs as spaces
        {"MEASUREMENT\t4821\ts\xc3\xbc" "d/#1\tOxygen:\t1", "4821", "s\xc3\xbc" "d/#1"},
        {"MEASUREMENT\tOxygen:\t250.5", nullptr, nullptr},  // no numbers
        {"MEASUREMENT\t4821", nullptr, nullptr},
        {"MEASUREMENT\t48\x01" "21\t1234\tOxygen:", nullptr, nullptr},  // a garbled line
        {QByteArray("MEASUREMENT\t4821\t12\0" "34\tOxygen:", 27), "4821", "12"},  // what the log keeps
        {"Oxygen:\t250.5", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Model and serial are the two words after MEASUREMENT, split on tabs or runs of spaces; a
        // control byte gives no identity, and a NUL kept by the explicit length 27 ends the serial
        // at "12".
        const auto id = measurementIdentity(c.line);
        ASSERT_EQ(id.has_value(), c.model != nullptr);
        if (id) {
            EXPECT_EQ(id->model, c.model);
            EXPECT_EQ(id->serial, c.serial);
        }
    }
}
