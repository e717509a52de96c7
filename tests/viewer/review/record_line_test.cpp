// The review reads the measurement line as the log keeps it in one pass of
// its own; whatever the line, it must read what the general reader of the
// measurement line (the one `kelcli` uses) reads, to the bit, or leave the
// line to it.
#include "viewer/review/RecordLine.h"

#include "control/link/LogRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

using kel::review::RecordLine;
using kel::review::Sample;

namespace {

const QByteArray kStamp = "2026-07-01\t12:00:00\t";

QByteArray line(const QByteArray& oxygen, const QByteArray& saturation, const QByteArray& temperature,
                const QByteArray& tail = "\r\n", const QByteArray& model = "4821")
{
    return kStamp + "MEASUREMENT\t" + model + "\t1234\tOxygen:\t" + oxygen + "\tSaturation:\t" + saturation
        + "\tTemperature:\t" + temperature + tail;
}

// The review's reading and the general reader's agree: a record for both or
// for neither, the same float for every value (NaN where it is not finite).
void expectSameAsGeneral(const QByteArray& text)
{
    SCOPED_TRACE(text.toStdString());
    RecordLine reader;
    Sample sample;
    QByteArrayView model, serial;
    const RecordLine::Kind kind = reader.read(text, sample, model, serial);
    const std::optional<kel::LogRecord> general = kel::parseLogRecord(text);
    ASSERT_EQ(kind == RecordLine::Record, general.has_value()) << kind;
    if (!general)
        return;
    const float want[3] = {general->reading.concentration, general->reading.saturation, general->reading.temperature};
    for (int k = 0; k < 3; ++k) {
        if (std::isfinite(want[k]))
            EXPECT_EQ(std::bit_cast<quint32>(sample.value[k]), std::bit_cast<quint32>(want[k]))
                << "value " << k << ": " << sample.value[k] << " against " << want[k];
        else
            EXPECT_TRUE(std::isnan(sample.value[k])) << "value " << k;
    }
    EXPECT_TRUE(std::isnan(sample.value[kel::review::kCompensated]));
}

}  // namespace

TEST(RecordLine, ReadsEveryNumberAsTheGeneralReaderDoes)
{
    // Up to 15 digits are read in place, more are left to the general reader.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random() % 18);
        std::string n = random() % 4 == 0 ? "-" : "";
        const int point = int(random() % (digits + 2));  // at times none
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                n += '.';
            n += char('0' + random() % 10);
        }
        expectSameAsGeneral(line(QByteArray::fromStdString(n), "92.00", "15.00"));
        expectSameAsGeneral(line("250.00", "92.00", QByteArray::fromStdString(n), "\n"));
    }
}

TEST(RecordLine, ReadsEveryFormOfTheLineAsTheGeneralReaderDoes)
{
    const QByteArray numbers[] = {"5.",    ".5",    "-0.00", "007.50", "0",   "-.25", "1e2",     "+3.5", "nan",
                                  "-nan",  "inf",   "1.2.3", "-",      ".",   "",     "12.5x",   " 12.5", "1234567890.12345",
                                  "123456789012345678", "0.000000000000001", "99999999999999.9"};
    for (const QByteArray& n : numbers) {
        expectSameAsGeneral(line(n, "92.00", "15.00"));
        expectSameAsGeneral(line("250.00", n, "15.00"));
        expectSameAsGeneral(line("250.00", "92.00", n));
    }
    for (const QByteArray& tail : {QByteArray("\r\n"), QByteArray("\n"), QByteArray(), QByteArray("\r"),
                                   QByteArray("\tExtra:\t1\r\n"), QByteArray(" \r\n"), QByteArray("x\r\n")})
        expectSameAsGeneral(line("250.00", "92.00", "15.00", tail));
    for (const QByteArray& model : {QByteArray("A-7_b.2"), QByteArray(""), QByteArray("48 21"),
                                    QByteArray("Oxygen9"), QByteArray("4:8"), QByteArray("x\ty")})
        expectSameAsGeneral(line("250.00", "92.00", "15.00", "\r\n", model));
    for (const QByteArray& broken :
         {QByteArray("MEASUREMENT\t4821\t1234\tOxygen:\t250.00\tSaturation:\t92.00\r\n"),
          QByteArray("MEASUREMENT\t4821\t1234\tOxygen:250.00\tSaturation:\t92.00\tTemperature:\t15.00\r\n"),
          QByteArray("MEASUREMENT\t4821\t1234\tOxygen:\t250.00\tTemperature:\t15.00\tSaturation:\t92.00\r\n"),
          QByteArray("MEASUREMENTS\t4821\t1234\tOxygen:\t250.00\tSaturation:\t92.00\tTemperature:\t15.00\r\n")})
        expectSameAsGeneral(kStamp + broken);
}

TEST(RecordLine, NamesTheSensorAsTheLineGivesIt)
{
    struct Case {
        QByteArray model;
        QByteArray wantModel, wantSerial;
    };
    for (const Case& c : {Case{"4821", "4821", "1234"}, Case{"A-7_b.2", "A-7_b.2", "1234"}, Case{"", "", "1234"},
                          Case{"4:8", "", ""}}) {
        SCOPED_TRACE(c.model.toStdString());
        RecordLine reader;
        Sample sample;
        QByteArrayView model, serial;
        const QByteArray text = line("250.00", "92.00", "15.00", "\r\n", c.model);  // the names point into it
        ASSERT_EQ(reader.read(text, sample, model, serial), RecordLine::Record);
        EXPECT_EQ(model, c.wantModel);
        EXPECT_EQ(serial, c.wantSerial);
    }
}
