// kelcli's command line and its JSON events, without a port: every usage error
// must be caught before a device is opened, and every wire text must become
// valid JSON from which the exact bytes can be recovered.
#include "control/link/PortTable.h"
#include "tests/tools/kelcli/CommandWords.h"
#include "tools/kelcli/CliOptions.h"
#include "tools/kelcli/JsonEvents.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace kelcli;

namespace {

TEST(KelcliArguments, AcceptsEachCommandForm)
{
    auto r = parseArguments(words({"ports"}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.options.command, "ports");

    r = parseArguments(words({"--port", "/dev/ttyUSB0", "contact"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.command, "contact");
    EXPECT_EQ(r.options.port, "/dev/ttyUSB0");

    EXPECT_EQ(r.options.contactTimeoutS, 0) << "the procedure's own duration";
    r = parseArguments(words({"--port", "/dev/ttyUSB0", "contact", "--timeout", "30"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.contactTimeoutS, 30);
    r = parseArguments(words({"contact", "--timeout=2m", "--port", "/dev/ttyUSB0"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.contactTimeoutS, 120);
    r = parseArguments(words({"--port", "/dev/ttyUSB0", "contact", "--timeout", "1500ms"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.contactTimeoutS, 2) << "the display counts whole seconds: never cut short";

    r = parseArguments(words({"--simulate", "send", "--wait", "250", "Get_Interval", "--", "--not-an-option"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.options.simulate);
    EXPECT_EQ(r.options.waitMs, 250) << "a bare --wait is milliseconds, as it always was";
    EXPECT_EQ(r.options.lines, words({"Get_Interval", "--not-an-option"}));

    // Options anywhere before --, in either spelling; lines keep their bytes.
    r = parseArguments(words({"send", "Get_All", "--wait=2s", "Set_X(\xb5)", "--simulate", "--", "--wait", "-1"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.options.simulate);
    EXPECT_EQ(r.options.waitMs, 2000);
    EXPECT_EQ(r.options.lines, words({"Get_All", "Set_X(\xb5)", "--wait", "-1"}));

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

    r = parseArguments(words({"--simulate=2", "monitor", "--mqtt", "mqtts://broker.ship:8884/obs/o2", "--mqtt-ca",
                              "ca.pem", "--mqtt-credentials", "creds", "--site", "RV Maria"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.mqttUrl, "mqtts://broker.ship:8884/obs/o2");
    EXPECT_EQ(r.options.mqttCa, "ca.pem");
    EXPECT_EQ(r.options.mqttCredentials, "creds");
    EXPECT_EQ(r.options.site, "RV Maria");

    // The site and the root are the command line's bytes (UTF-8), not read
    // as Latin-1 and encoded again.
    r = parseArguments(words({"--simulate", "monitor", "--mqtt", "mqtt://b/w\xc3\xa4rme", "--site", "s\xc3\xbc" "d"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.mqttUrl, "mqtt://b/w\xc3\xa4rme");
    EXPECT_EQ(r.options.site, "s\xc3\xbc" "d");

    r = parseArguments(words({"--simulate", "--format", "text", "monitor", "--csv", "x.csv", "--seconds", "5m"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.format, Format::Text);
    EXPECT_EQ(r.options.csvFile, "x.csv");
    EXPECT_EQ(r.options.secondsMs, 300000);

    r = parseArguments(words({"get", "all", "--json", "--port", "3"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.command, "get");
    EXPECT_EQ(r.options.property, "all");
    EXPECT_TRUE(r.options.json);

    r = parseArguments(words({"export", "in.kel", "-o", "out.csv"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.exportLog, "in.kel");
    EXPECT_EQ(r.options.exportOut, "out.csv");
    EXPECT_TRUE(parseArguments(words({"ports", "--all"})).options.allPorts);

    // A negative value is a value, not an option; the name is the catalogue's.
    r = parseArguments(words({"--simulate", "set", "phasecoef", "-1.5", "2", "-.5", "0", "--wait", "3s"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.property, "PhaseCoef");
    EXPECT_EQ(r.options.values, words({"-1.5", "2", "-.5", "0"}));
    EXPECT_EQ(r.options.waitMs, 3000);
    r = parseArguments(words({"--simulate", "restore", "--force", "sensor.json"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.options.force);
    EXPECT_EQ(r.options.settingsFile, "sensor.json");
}

TEST(KelcliArguments, HelpAndVersionOnEveryCommand)
{
    struct Case {
        std::initializer_list<const char*> words;
        QByteArray command;
        QByteArray topic;
    };
    const Case cases[] = {
        {{"--help"}, "help", ""},
        {{"-h"}, "help", ""},
        {{"help"}, "help", ""},
        {{"help", "monitor"}, "help", "monitor"},
        {{"--simulate", "monitor", "--help"}, "help", "monitor"},
        {{"send", "-h"}, "help", "send"},  // even without the device it needs
        {{"get", "--help"}, "help", "get"},
        {{"--version"}, "--version", ""},
        {{"-V"}, "--version", ""},
        {{"ports", "--version"}, "--version", ""},
    };
    for (const Case& c : cases) {
        const ParseResult r = parseArguments(words(c.words));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.options.command, c.command) << words(c.words).join(' ').toStdString();
        EXPECT_EQ(r.options.helpTopic, c.topic);
    }
    for (const char* topic : {"ports", "contact", "send", "monitor", "set-interval", "get", "export"})
        EXPECT_TRUE(helpText(topic).startsWith(QByteArray("usage: kelcli")) ) << topic;
    EXPECT_TRUE(helpText().contains("4 the sensor refused")) << "exit codes in --help";
    EXPECT_TRUE(versionText().startsWith("kelcli " KEL_TEST_VERSION)) << versionText().toStdString();
}

TEST(KelcliArguments, TheShellCompletesEveryCommandOfTheTable)
{
    // The completion is a shell script of its own: a command added to the
    // table must be added there too.
    QFile completion(QStringLiteral(KEL_TEST_SOURCE_DIR "/packaging/kelcli.bash-completion"));
    ASSERT_TRUE(completion.open(QIODevice::ReadOnly)) << completion.errorString().toStdString();
    const QByteArray script = completion.readAll();
    const qsizetype start = script.indexOf("local commands=\"");
    ASSERT_GE(start, 0);
    const qsizetype from = start + qsizetype(sizeof "local commands=\"") - 1;
    const QString listed = QString::fromLatin1(script.mid(from, script.indexOf('"', from) - from));
    EXPECT_EQ(listed.split(' '), commandNames());
}

TEST(KelcliArguments, MistakesGetOneLineWithAGuess)
{
    struct Case {
        std::initializer_list<const char*> words;
        const char* says;
    };
    const Case cases[] = {
        {{"--simulate", "moniter"}, "did you mean monitor?"},
        {{"--simulate", "set-intervall", "3"}, "did you mean set-interval?"},
        {{"--simulate", "monitor", "--recconect"}, "did you mean --reconnect?"},
        {{"--simulat", "contact"}, "did you mean --simulate?"},
        {{"--simulate", "monitor", "--wait", "3"}, "--wait does not go with monitor"},
        {{"--simulate", "send", "--seconds", "3", "x"}, "--seconds does not go with send"},
        // Publishing: every mistake is told before a port or a broker is touched.
        {{"--simulate", "monitor", "--mqtt", "http://broker/lab"}, "--mqtt: "},
        {{"--simulate", "monitor", "--mqtt", "mqtt://broker"}, "--mqtt: "},             // no ROOT
        {{"--simulate", "monitor", "--mqtt", "mqtt://2001:db8::1/x"}, "in brackets"},   // not port 1 of "2001:db8:"
        {{"--simulate", "monitor", "--mqtt", "mqtt://broker/lab", "--site", "s\xfc" "d"}, "--site: the text is not UTF-8"},
        {{"--simulate", "monitor", "--mqtt", "mqtt://broker/lab/#"}, "--mqtt: "},
        {{"--simulate", "monitor", "--mqtt", "mqtt://u:secret@broker/lab"}, "--mqtt: "},  // no password in a URL
        {{"--simulate", "monitor", "--mqtt", "mqtt://broker/lab", "--mqtt-ca", "ca.pem"}, "for an mqtts:// broker"},
        {{"--simulate", "monitor", "--mqtt", "mqtt://broker/lab", "--site", "a/b"}, "--site: "},
        {{"--simulate", "monitor", "--site", "ship"}, "--site goes with --mqtt URL"},
        {{"--simulate", "monitor", "--mqtt-credentials", "c"}, "--mqtt-credentials goes with --mqtt URL"},
        {{"--simulate", "contact", "--mqtt", "mqtt://broker/lab"}, "--mqtt does not go with contact"},
    };
    for (const Case& c : cases) {
        const ParseResult r = parseArguments(words(c.words));
        EXPECT_TRUE(r.error.contains(QLatin1String(c.says))) << r.error.toStdString();
        EXPECT_FALSE(r.error.contains('\n'));
    }
    EXPECT_TRUE(parseArguments(words({"--simulate", "xyzzy"})).error.endsWith("xyzzy")) << "no guess when none is close";
}

TEST(KelcliArguments, RefusesWhatItCannotRun)
{
    const std::initializer_list<const char*> cases[] = {
        {},
        {"contact"},                                  // no device
        {"--port"},                                   // no DEV
        {"--port", "a", "--simulate", "contact"},     // two devices
        {"--port", "a", "--port", "b", "contact"},
        {"--simulate", "--format", "xml", "monitor"},
        {"--simulate", "get"},
        {"--simulate", "get", "Interval", "extra"},
        {"get", "all"},                               // no device
        {"export"},
        {"help", "frobnicate"},
        {"--simulate", "set", "Salinity"},            // no VALUE
        {"--simulate", "set", "Salinity", "1", "2"},  // one value too many
        {"--simulate", "set", "Salinity", "1,2"},     // two fields in one
        {"--simulate", "set", "Salinity", "1)"},
        {"--simulate", "set", "Nonsense", "1"},
        {"--simulate", "backup"},
        {"--simulate", "restore", "a.json", "b.json"},
        {"--simulate", "backup", "--force", "a.json"},  // --force only restores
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
    // The rule kelview's --port follows too: one or two digits are a number.
    EXPECT_EQ(PortTable::numberNamed(u"3"), 3);
    EXPECT_EQ(PortTable::numberNamed(u"COM12"), 12);
    EXPECT_EQ(PortTable::numberNamed(u"com4"), 4);
    EXPECT_EQ(PortTable::numberNamed(u"/dev/ttyUSB0"), 0);
    EXPECT_EQ(PortTable::numberNamed(u"COM"), 0);
    EXPECT_EQ(PortTable::numberNamed(u"3a"), 0);
    EXPECT_EQ(PortTable::numberNamed(u"123"), 0);
    EXPECT_EQ(PortTable::numberNamed(u"99999999999999"), 0);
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
    constexpr qint64 at = 1797130445123;  // 2026-12-13 02:54:05.123 UTC
    const QByteArray sent = stringSentEvent("Get_Interval\r\n", at);
    EXPECT_EQ(sent, R"({"event":"StringSent","time":"2026-12-13T02:54:05.123Z","text":"Get_Interval\r\n"})");
    EXPECT_EQ(stringReceivedEvent("Command acknowledged !", at),
              R"({"event":"StringReceived","time":"2026-12-13T02:54:05.123Z","text":"Command acknowledged !"})");

    EXPECT_EQ(measurementEvent({250.52f, 95.1f, 12.3f}, at),
              R"({"event":"NewMeasAvailable","time":"2026-12-13T02:54:05.123Z","oxygen":250.52,"saturation":95.1,"temperature":12.3})");
    EXPECT_EQ(isoUtc(0), "1970-01-01T00:00:00.000Z");
    // The sensor may send text that strtod reads as infinity or NaN: JSON has
    // no such numbers, so the object must still parse.
    const QByteArray odd = measurementEvent({std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::quiet_NaN(), -0.5f}, at);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(odd, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << odd.toStdString();
    EXPECT_TRUE(o.value("oxygen").isNull());
    EXPECT_TRUE(o.value("saturation").isNull());
    EXPECT_EQ(o.value("temperature").toDouble(), -0.5);
}

}  // namespace

namespace {

TEST(KelcliArguments, SeveralSensorsGoWithMonitorOnly)
{
    auto r = parseArguments(words({"--port", "/dev/ttyUSB0", "--port", "3", "monitor", "--log-dir", "/var/lib/k"}));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.options.ports, words({"/dev/ttyUSB0", "3"}));
    EXPECT_EQ(r.options.port, "/dev/ttyUSB0");
    EXPECT_EQ(r.options.logDir, "/var/lib/k");
    EXPECT_EQ(sensorCount(r.options), 2);
    for (const auto& [args, count] : {std::pair{words({"--simulate", "monitor"}), 1},
                                      std::pair{words({"monitor", "--simulate=8", "--csv-dir=d"}), 8},
                                      std::pair{words({"--simulate=1", "contact"}), 1}}) {
        r = parseArguments(args);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_TRUE(r.options.simulate);
        EXPECT_EQ(sensorCount(r.options), count) << args.join(' ').toStdString();
    }

    // Each mistake is told in words that point to the way out.
    const struct {
        std::initializer_list<const char*> args;
        const char* message;
    } cases[] = {
        {{"--port", "a", "--port", "b", "contact"}, "contact talks to one sensor; several go with monitor only"},
        {{"--simulate=2", "get", "all"}, "get talks to one sensor"},
        {{"--port", "a", "--port", "a", "monitor"}, "--port a is given twice"},
        {{"--simulate=2", "monitor", "--log", "x.kel"}, "with several sensors give --log-dir DIR"},
        {{"--port", "a", "--port", "b", "monitor", "--csv", "x.csv"}, "with several sensors give --csv-dir DIR"},
        {{"--simulate", "monitor", "--log", "x.kel", "--log-dir", "d"}, "give --log or --log-dir, not both"},
        {{"--simulate", "monitor", "--csv-dir="}, "--csv-dir needs a folder"},
        {{"--simulate", "contact", "--log-dir", "d"}, "--log-dir does not go with contact"},
        {{"--simulate=0", "monitor"}, "--simulate=N needs a number of sensors from 1 to 16"},
        {{"--simulate=17", "monitor"}, "from 1 to 16"},
        {{"--simulate=two", "monitor"}, "from 1 to 16"},
        {{"--simulate=2", "--port", "a", "monitor"}, "give --port or --simulate, not both"},
    };
    for (const auto& c : cases) {
        r = parseArguments(words(c.args));
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message)))
            << words(c.args).join(' ').toStdString() << " -> " << r.error.toStdString();
    }
}

}  // namespace
