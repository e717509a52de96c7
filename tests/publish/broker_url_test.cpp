// The broker URL: the forms a user types, the defaults, and every way it can
// be wrong, each with a message that says what is wrong.

#include "publish/BrokerUrl.h"

#include <gtest/gtest.h>

using kel::publish::BrokerUrl;
using kel::publish::parseBrokerUrl;

// Each case lists the text as typed and the fields it must give. Without a port, mqtt gets 1883
// and mqtts 8883. The scheme is matched in any case, and surrounding spaces and a trailing slash
// on the root are dropped. A bracketed IPv6 host keeps only the address, so "[::1]:1885" gives
// host "::1" and port 1885.
TEST(BrokerUrl, AcceptsPlainAndTlsFormsWithDefaultPorts)
{
    struct Case {
        const char* text;
        bool tls;
        const char* host;
        quint16 port;
        const char* root;
    };
    const Case cases[] = {
        {"mqtt://broker.lab/kel", false, "broker.lab", 1883, "kel"},
        {"mqtts://broker.lab/kel", true, "broker.lab", 8883, "kel"},
        {"mqtt://10.0.0.5:1884/ship/optodes", false, "10.0.0.5", 1884, "ship/optodes"},
        {"MQTTS://Broker:443/a/b/c/", true, "Broker", 443, "a/b/c"},
        {"  mqtt://h/r  ", false, "h", 1883, "r"},
        {"mqtt://[::1]:1885/r", false, "::1", 1885, "r"},
        {"mqtt://[fe80::1]/r", false, "fe80::1", 1883, "r"},
        {"mqtt://h:65535/r", false, "h", 65535, "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto url = parseBrokerUrl(QString::fromUtf8(c.text), &error);
        // ASSERT ends the whole test at the first case that fails to parse, printing the parser's
        // message, because the lines after it dereference the result.
        ASSERT_TRUE(url) << error.toStdString();
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->root, c.root);
        // The canonical form reads back as the same broker.
        EXPECT_EQ(parseBrokerUrl(url->toString(), nullptr), url);
    }
}

TEST(BrokerUrl, RefusesBadUrlsSayingWhy)
{
    struct Case {
        QString text;
        const char* says;
    };
    // Each case pairs a refused input with a fragment its message must contain, so a wrong reason
    // fails the test just as acceptance would. Ports 0, 65536, "18x3" and "-1" all give the same
    // range message. The NUL case is built by concatenation because a string literal would end at
    // the NUL. "2001:db8::1" without brackets is refused rather than read as a host and a port.
    const Case cases[] = {
        {"", "empty"},
        {"broker.lab/kel", "mqtt://"},
        {"http://broker.lab/kel", "mqtt://"},
        {"mqtt://broker.lab", "no topic root"},
        {"mqtt://broker.lab/", "no topic root"},
        {"mqtt:///kel", "names no host"},
        {"mqtt://:1883/kel", "names no host"},
        {"mqtt://h:/kel", "port"},
        {"mqtt://h:0/kel", "1 to 65535"},
        {"mqtt://h:65536/kel", "1 to 65535"},
        {"mqtt://h:18x3/kel", "1 to 65535"},
        {"mqtt://h:-1/kel", "1 to 65535"},
        {"mqtt://h/kel/+/x", "'+' or '#'"},
        {"mqtt://h/kel/#", "'+' or '#'"},
        {"mqtt://h/$SYS", "'$'"},
        {"mqtt://h//kel", "empty level"},
        {"mqtt://h/a//b", "empty level"},
        {QString("mqtt://h/k") + QChar(0) + "l", "NUL"},
        {"mqtt://h/k\tl", "control character"},
        {"mqtt://user:secret@h/kel", "KEL_MQTT_USERNAME"},
        {"mqtt://[::1/kel", "']'"},
        {"mqtt://[::1]x/kel", "after the broker address"},
        {"mqtt://2001:db8::1/x", "must be in brackets"},  // not host "2001:db8:" port 1
        {"mqtt://::1:1883/x", "must be in brackets"},
        {"mqtt://[broker.lab]/x", "not an IPv6 address"},
        {QString("mqtt://h/") + QString(2000, 'a'), "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        // EXPECT rather than ASSERT, so every case runs even after one fails.
        EXPECT_FALSE(parseBrokerUrl(c.text, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    }
}
