// Topics and message bodies: what a subscriber parses. Free text from
// people and sensors never changes a topic's shape; every body is valid JSON
// in UTF-8 with locale-free numbers, also under a comma locale.

#include "control/link/MeasurementIdentity.h"
#include "publish/Payloads.h"
#include "publish/Topics.h"

#include "tests/control/calibration/CommaLocale.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace kel::publish;
using kel::measurementIdentity;

namespace {

// Parses a body as JSON and records a non-fatal failure showing the body and the parser's message.
// It returns the top-level object, which is empty when parsing failed, so the calling test goes
// on.
QJsonObject parsed(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString() << ": " << error.errorString().toStdString();
    return doc.object();
}

// A fixed arrival instant in UTC with milliseconds, so the time field's exact text, including
// ".123Z", can be compared.
const QDateTime kArrived(QDate(2026, 12, 13), QTime(6, 44, 43, 123), Qt::UTC);

}  // namespace

// Topics takes a root, a site and a host. The host status lies under all three, while sensor
// topics leave the host out and join model and serial with a hyphen into one level.
TEST(Topics, BuildsTheFourTopicsOfAHostAndItsSensors)
{
    const Topics topics("lab/kel", "north-lab", "bench3");
    EXPECT_EQ(topics.hostStatus(), "lab/kel/north-lab/bench3/status");
    EXPECT_EQ(topics.sensorMeta("4821", "1234"), "lab/kel/north-lab/optode/4821-1234/meta");
    EXPECT_EQ(topics.sensorStatus("4821", "1234"), "lab/kel/north-lab/optode/4821-1234/status");
    EXPECT_EQ(topics.sensorData("4821", "1234"), "lab/kel/north-lab/optode/4821-1234/data");
}

TEST(Topics, EverySegmentIsOneSafeLevel)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // Slash, '+', '#', NUL, whitespace and control characters each become '_'. Empty input becomes
    // "unknown". Each byte that is not UTF-8 becomes '_', while valid UTF-8 stays. Input is cut to
    // kMaxSegment bytes, and kMaxSegment - 1 'x' followed by a two-byte character would pass the
    // limit by one byte, so the whole character goes.
    const Case cases[] = {
        {"plain", "plain"},
        {"a/b", "a_b"},
        {"a+b#c", "a_b_c"},
        {QByteArray("a\0b", 3), "a_b"},
        {"ship deck\t2\n", "ship_deck_2_"},
        {"", "unknown"},
        {"\xff\xfe", "__"},                   // not UTF-8
        {"K\xc3\xb8" "benhavn", "K\xc3\xb8" "benhavn"},  // UTF-8 stays
        {QByteArray(100, 'x'), QByteArray(kMaxSegment, 'x')},
        // A character is never cut in half at the length limit.
        {QByteArray(kMaxSegment - 1, 'x') + "\xc3\xb8", QByteArray(kMaxSegment - 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(topicSegment(c.in), c.out);
    }
    // A serial with a slash and a wildcard stays inside its level.
    const QByteArray topic = Topics("r", "s", "h").sensorData("48/21", "#12+");
    // The sensor topic escapes rather than replaces: "48/21" becomes "48%2F21" and "#12+" becomes
    // "%2312%2B", so model and serial stay within one level.
    EXPECT_EQ(topic, "r/s/optode/48%2F21-%2312%2B/data");
}

TEST(Payloads, DataBodyHasEveryFieldWithUnits)
{
    DataFields f;
    f.arrivedUtc = kArrived;
    f.run = "00c0ffee12345678";
    f.seq = 42;
    f.model = "4821";
    f.serial = "1234";
    f.reading = {245.3f, 98.25f, 12.5f};
    const QByteArray body = dataPayload(f);
    // Comparing exact bytes pins the key order, the number text and the units object.
    EXPECT_EQ(body,
              "{\"time\":\"2026-12-13T06:44:43.123Z\",\"run\":\"00c0ffee12345678\",\"seq\":42,\"model\":\"4821\",\"serial\":\"1234\","
              "\"o2_concentration\":245.3,\"air_saturation\":98.25,\"temperature\":12.5,"
              "\"units\":{\"o2_concentration\":\"\xc2\xb5M\",\"air_saturation\":\"%\",\"temperature\":\"\xc2\xb0\x43\"}}");
    const QJsonObject o = parsed(body);
    EXPECT_EQ(o["units"].toObject()["o2_concentration"].toString(), QString::fromUtf8("\xc2\xb5M"));
    EXPECT_EQ(o["units"].toObject()["temperature"].toString(), QString::fromUtf8("\xc2\xb0\x43"));
    // The float as the sensor gave it, not as a double's long tail.
    EXPECT_EQ(float(o["o2_concentration"].toDouble()), 245.3f);
}

TEST(Payloads, NumbersAndTimeIgnoreTheLocaleAndTheTimeZone)
{
    // The test requires a comma locale and fails with "no comma locale" when there is none, rather
    // than passing without one.
    kel::test::CommaLocale comma;
    ASSERT_TRUE(comma.ok()) << "no comma locale";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DataFields f;
    // An offset of 3600 seconds shows the same instant one hour ahead; the body must still print
    // it in UTC with Z.
    f.arrivedUtc = kArrived.toOffsetFromUtc(3600);  // the same instant, written in UTC
    f.seq = 1;
    f.reading = {0.1f, -1.5f, 1e-7f};
    const QByteArray body = dataPayload(f);
    // The C locale is restored as soon as the body is built, so later tests do not inherit the
    // German default.
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(body.contains("\"time\":\"2026-12-13T06:44:43.123Z\"")) << body.toStdString();
    // Decimal points stay '.', and 1e-7f comes out in exponent form as "1e-07".
    EXPECT_TRUE(body.contains("\"o2_concentration\":0.1,\"air_saturation\":-1.5,\"temperature\":1e-07"))
        << body.toStdString();
}

TEST(Payloads, ValuesThatAreNotNumbersAndTextThatIsNotSafeStayValidJson)
{
    DataFields f;
    f.arrivedUtc = kArrived;
    f.seq = 1;
    f.model = "48\"21\\";
    f.serial = QByteArrayView("a\x01\n\xff", 4);
    // NaN and infinity have no JSON form and must come out as null. Quotes and a backslash in the
    // model, and a control byte, a newline and a non-UTF-8 byte in the serial, must still give a
    // body that parses.
    f.reading = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f};
    const QJsonObject o = parsed(dataPayload(f));
    EXPECT_TRUE(o["o2_concentration"].isNull());
    EXPECT_TRUE(o["air_saturation"].isNull());
    EXPECT_EQ(o["model"].toString(), "48\"21\\");
    // The control byte and the newline survive escaping, and the 0xff byte comes back as the three
    // bytes shown.
    EXPECT_EQ(o["serial"].toString(), QString::fromUtf8("a\x01\n\xef\xbf\xbd"));
}

TEST(Payloads, MetaNamesEachValuesUnitAndStandardName)
{
    // Meta carries model, serial and interval_s, plus one entry per reading with its unit and
    // standard name.
    const QJsonObject o = parsed(metaPayload("4821", "1234", 2));
    EXPECT_EQ(o["model"].toString(), "4821");
    EXPECT_EQ(o["serial"].toString(), "1234");
    EXPECT_EQ(o["interval_s"].toInt(), 2);
    const QJsonObject values = o["values"].toObject();
    struct Expect {
        const char* key;
        const char* unit;
        const char* standardName;
    };
    for (const Expect& e : {Expect{"o2_concentration", "\xc2\xb5M", "mole_concentration_of_dissolved_molecular_oxygen_in_sea_water"},
                            Expect{"air_saturation", "%", "fractional_saturation_of_oxygen_in_sea_water"},
                            Expect{"temperature", "\xc2\xb0\x43", "temperature_of_sensor_for_oxygen_in_sea_water"}}) {
        SCOPED_TRACE(e.key);
        const QJsonObject v = values[e.key].toObject();
        EXPECT_EQ(v["unit"].toString(), QString::fromUtf8(e.unit));
        EXPECT_EQ(v["standard_name"].toString(), e.standardName);
    }
    EXPECT_TRUE(values["air_saturation"].toObject()["note"].toString().contains("percent"));
    // A negative interval, here -1, gives interval_s as null rather than a number.
    EXPECT_TRUE(parsed(metaPayload("4821", "1234", -1))["interval_s"].isNull());
}

TEST(Payloads, StatusBodies)
{
    // Without a count the body has no "dropped" key; with a count, such as 12 or 3, the key
    // follows the state.
    EXPECT_EQ(hostStatusPayload(true), "{\"state\":\"online\"}");
    EXPECT_EQ(hostStatusPayload(false), "{\"state\":\"offline\"}");
    EXPECT_EQ(hostStatusPayload(true, 12), "{\"state\":\"online\",\"dropped\":12}");
    EXPECT_EQ(sensorStatusPayload(SensorState::Online), "{\"state\":\"online\"}");
    EXPECT_EQ(sensorStatusPayload(SensorState::NoData), "{\"state\":\"no-data\"}");
    EXPECT_EQ(sensorStatusPayload(SensorState::PortLost, 3), "{\"state\":\"port-lost\",\"dropped\":3}");
    EXPECT_EQ(sensorStatusPayload(SensorState::Stopped), "{\"state\":\"stopped\"}");
}

TEST(MeasurementIdentity, ModelAndSerialFromTheSensorsLineAsSentOrAsListed)
{
    struct Case {
        QByteArray line;
        bool found;
        QByteArray model, serial;
    };
    // Model and serial are the second and third fields after MEASUREMENT, split by tabs or runs of
    // spaces. A line with too few fields, another first word, or no text gives no identity.
    const Case cases[] = {
        {"MEASUREMENT\t4821\t1234\tOxygen:\t245.30\tSaturation:\t98.20\tTemperature:\t12.50\r\n", true, "4821", "1234"},
        {"MEASUREMENT     4821     1234     Oxygen:     245.30", true, "4821", "1234"},
        {"MEASUREMENT\t4821", false, "", ""},
        {"Interval\t4821\t1234\t2", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto id = measurementIdentity(c.line);
        ASSERT_EQ(bool(id), c.found);
        if (id) {
            EXPECT_EQ(id->model, c.model);
            EXPECT_EQ(id->serial, c.serial);
        }
    }
}
