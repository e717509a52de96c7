// kelcli's command line and its JSON events, without a port: every usage error
// must be caught before a device is opened, and every wire text must become
// valid JSON from which the exact bytes can be recovered.
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/JsonEvents.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace kelcli;

namespace {

QList<QByteArray> words(std::initializer_list<const char*> list)
{
    QList<QByteArray> out;
    for (const char* w : list)
        out.append(w);
    return out;
}

TEST(KelcliArguments, AcceptsEachCommandForm)
{
    auto r = parseArguments(words({"ports"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.options.command, Command::Ports);

    r = parseArguments(words({"--port", "/dev/ttyUSB0", "contact"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.command, Command::Contact);
    EXPECT_EQ(r.options.port, "/dev/ttyUSB0");

    EXPECT_EQ(r.options.contactTimeoutS, 0) << "the procedure's own duration";
    r = parseArguments(words({"--port", "/dev/ttyUSB0", "contact", "--timeout", "30"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.contactTimeoutS, 30);

    r = parseArguments(words({"--simulate", "send", "--wait", "250", "Get_Interval", "--not-an-option"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.options.simulate);
    EXPECT_EQ(r.options.waitMs, 250);
    EXPECT_EQ(r.options.lines, words({"Get_Interval", "--not-an-option"}));

    r = parseArguments(words({"--port", "3", "send", "Get_All"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.options.waitMs, 1000) << "default wait";

    r = parseArguments(words({"--port", "COM2", "monitor", "--log", "x.kel", "--seconds", "1.5"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.secondsMs, 1500);
    EXPECT_EQ(r.options.logFile, "x.kel");
    EXPECT_FALSE(r.options.reconnect) << "a lost device ends the run unless asked";

    r = parseArguments(words({"--port", "/dev/serial/by-id/usb-x", "monitor", "--reconnect", "--log", "x.kel"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.options.reconnect);

    r = parseArguments(words({"--simulate", "monitor"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.options.secondsMs, -1) << "until interrupted";

    r = parseArguments(words({"--simulate", "set-interval", "15300"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.options.interval, 15300);

    EXPECT_EQ(parseArguments(words({"--help"})).options.command, Command::Help);
    EXPECT_EQ(parseArguments(words({"--simulate", "monitor", "--help"})).options.command, Command::Help);
}

TEST(KelcliArguments, RefusesWhatItCannotRun)
{
    const std::initializer_list<const char*> cases[] = {
        {},
        {"contact"},                                  // no device
        {"--port"},                                   // no DEV
        {"--port", "a", "--simulate", "contact"},     // two devices
        {"--simulate", "--simulate", "contact"},
        {"--verbose", "ports"},
        {"--simulate", "frobnicate"},
        {"--simulate", "send"},                       // no LINE
        {"--simulate", "send", "--wait", "-1", "x"},
        {"--simulate", "send", "--wait", "soon", "x"},
        {"--simulate", "send", "--wait"},
        {"--simulate", "send", "Get_Interval\r\nSave"},  // one word, two commands
        {"--simulate", "monitor", "--seconds", "abc"},
        {"--simulate", "monitor", "--seconds", "-2"},
        {"--simulate", "monitor", "--seconds", "inf"},
        {"--simulate", "monitor", "--seconds", "1e12"},
        {"--simulate", "monitor", "--log"},
        {"--simulate", "monitor", "extra"},
        {"--simulate", "set-interval"},
        {"--simulate", "set-interval", "-1"},
        {"--simulate", "set-interval", "32768"},
        {"--simulate", "set-interval", "30", "40"},
        {"--simulate", "contact", "now"},
        {"--simulate", "contact", "--timeout"},
        {"--simulate", "contact", "--timeout", "0"},
        {"--simulate", "contact", "--timeout", "soon"},
        {"--simulate", "contact", "--timeout", "86401"},
        {"ports", "extra"},
        {"--simulate", "plot", "x.kel"},              // plot only as the first word
    };
    for (const auto& c : cases) {
        const auto r = parseArguments(words(c));
        QByteArrayList joined = words(c);
        EXPECT_FALSE(r.ok()) << "accepted: " << joined.join(' ').toStdString();
    }
}

TEST(KelcliArguments, PortNumbersAndPaths)
{
    EXPECT_EQ(portNumberOf("3"), 3);
    EXPECT_EQ(portNumberOf("COM12"), 12);
    EXPECT_EQ(portNumberOf("com4"), 4);
    EXPECT_EQ(portNumberOf("/dev/ttyUSB0"), 0);
    EXPECT_EQ(portNumberOf("COM"), 0);
    EXPECT_EQ(portNumberOf("3a"), 0);
    EXPECT_EQ(portNumberOf("99999999999999"), 0);
}

TEST(KelcliJson, EveryByteSurvivesAsLatin1)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    all.append('\0');
    const QByteArray line = "{\"t\":" + jsonString(all) + '}';
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.object().value("t").toString().toLatin1(), all);

    // Control characters stay visible as escapes; the degree sign is shown as one.
    EXPECT_EQ(jsonString("a\r\n\t\"\\\x01\x7f\x85"), "\"a\\r\\n\\t\\\"\\\\\\u0001\\u007f\\u0085\"");
    EXPECT_EQ(jsonString("12\xB0" "C"), "\"12\xC2\xB0" "C\"");
}

TEST(KelcliJson, EventsAreSingleLineObjects)
{
    const QByteArray sent = stringSentEvent("Get_Interval\r\n");
    EXPECT_EQ(sent, R"({"event":"StringSent","text":"Get_Interval\r\n"})");
    EXPECT_EQ(stringReceivedEvent("Command acknowledged !"),
              R"({"event":"StringReceived","text":"Command acknowledged !"})");

    EXPECT_EQ(measurementEvent({250.52f, 95.1f, 12.3f}),
              R"({"event":"NewMeasAvailable","oxygen":250.52,"saturation":95.1,"temperature":12.3})");
    // The sensor may send text that strtod reads as infinity or NaN: JSON has
    // no such numbers, so the object must still parse.
    const QByteArray odd = measurementEvent({std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::quiet_NaN(), -0.5f});
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(odd, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << odd.toStdString();
    EXPECT_TRUE(o.value("oxygen").isNull());
    EXPECT_TRUE(o.value("saturation").isNull());
    EXPECT_EQ(o.value("temperature").toDouble(), -0.5);
}

}  // namespace
