// The line protocol as pure functions: which trigger catches a line, how a
// measurement line becomes a reading, how a reply splits, and the display form.
#include "control/link/LineFramer.h"
#include "control/link/LineProtocol.h"
#include "tests/control/link/LinkTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kel;

namespace {

// Parses every pattern in triggerPatterns order, so a trigger's position in the returned list is
// the index that matchTrigger reports. For example, the prompt pattern at position 1 is reported
// as index 1.
QList<Trigger> allTriggers()
{
    QList<Trigger> triggers;
    for (const QByteArray& p : triggerPatterns())
        triggers.append(parsePattern(p));
    return triggers;
}

}  // namespace

TEST(TriggerList, HasTheTwentySixPatternsInTheirFixedOrder)
{
    const QList<QByteArray> p = triggerPatterns();
    // ASSERT rather than EXPECT: a list of the wrong size stops the test before p[25] or
    // p[kIntervalTrigger] is read.
    ASSERT_EQ(p.size(), kTriggerCount);
    EXPECT_EQ(p[0], "MEASU*\n");
    EXPECT_EQ(p[1], "#\r\n");
    EXPECT_EQ(p[2], "SYNTAX*\n");
    EXPECT_EQ(p[3], "TIMEO*\n");
    EXPECT_EQ(p[4], "4821*\n");
    EXPECT_EQ(p[5], "Protect*\n");
    EXPECT_EQ(p[14], "Salinity*\n");
    EXPECT_EQ(p[kIntervalTrigger], "Interval*\n");
    EXPECT_EQ(p[21], "Output*\n");
    EXPECT_EQ(p[22], "f1*\n");
    EXPECT_EQ(p[25], "K1Coef*\n");
}

// index is the expected trigger position, with -1 meaning no trigger catches the line. offset is
// where the matched text starts in the line and is checked only when a trigger is expected.
struct MatchCase {
    const char* legend;
    QByteArray line;
    int index;
    qsizetype offset;
};

class TriggerMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TriggerMatching, CatchesEachLineOnceByItsEarliestStartText)
{
    const MatchCase& c = GetParam();
    // The whole list goes in every time, so each case also proves that no other trigger catches
    // the line first.
    const TriggerMatch m = matchTrigger(allTriggers(), c.line);
    EXPECT_EQ(m.index, c.index) << c.legend;
    if (c.index >= 0) {
        EXPECT_EQ(m.offset, c.offset) << c.legend;
    }
}

// The cases pin down the edges. The lower-case measurement still hits pattern 0. The prompt
// pattern has no '*', so "# x" matches nothing. Two leading junk bytes shift the offset to 2. A
// bare "\n" matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, TriggerMatching,
    ::testing::Values(
        MatchCase{"measurement carrying the model number",
                  "MEASUREMENT\t4821\t12\tOxygen:\t1\tSaturation:\t2\tTemperature:\t3\r\n", 0, 0},
        MatchCase{"lower-case measurement", "measurement\t4821\t12\r\n", 0, 0},
        MatchCase{"prompt", "#\r\n", 1, 0},
        MatchCase{"prompt after garbage", "\x01\xff#\r\n", 1, 2},
        MatchCase{"hash not at line end", "# x\r\n", -1, 0},
        MatchCase{"syntax error", "SYNTAX ERROR\r\n", 2, 0},
        MatchCase{"time-out", "Timeout\r\n", 3, 0},
        MatchCase{"model-number line", "4821\t12\tOptode\r\n", 4, 0},
        MatchCase{"interval reply", "Interval\t4821\t7\t30\r\n", kIntervalTrigger, 0},
        MatchCase{"reply behind leading garbage", "\xfe\xfeSalinity\t4821\t7\t0\r\n", 14, 2},
        MatchCase{"CalAirPhase before its prefix triggers", "CalAirPhase\t4821\t7\t1\r\n", 15, 0},
        MatchCase{"foil coefficient", "K0Coef\t4821\t7\t1\t2\r\n", 24, 0},
        MatchCase{"unknown line", "hello\r\n", -1, 0},
        MatchCase{"empty line", "\n", -1, 0}),
    kel::test::ByLegend());

// The explicit size 10 keeps the bytes after the NUL inside the view, so the cut at "MEAS" comes
// from packetText itself. A length of 99 past the end yields the whole "abc", and a negative
// length yields nothing.
TEST(PacketText, StopsAtLengthAndAtTheFirstNul)
{
    EXPECT_EQ(packetText(QByteArrayView("MEAS\0URE\r\n", 10), 10), "MEAS");
    EXPECT_EQ(packetText("Interval\t30\r\n", 8), "Interval");
    EXPECT_EQ(packetText("abc", 99), "abc");
    EXPECT_EQ(packetText("abc", -1), "");
}

// ok is the expected return value. The three floats are what the Reading must hold afterwards,
// with -1 meaning the parser never wrote that field.
struct ParseCase {
    const char* legend;
    QByteArray line;
    bool ok;
    float concentration, saturation, temperature;
};

class MeasurementParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MeasurementParsing, ReadsTheThreeValuesInOrder)
{
    const ParseCase& c = GetParam();
    // Starting every field at -1 shows exactly which fields were written. With "keywords out of
    // order", Oxygen and Saturation are stored, then Temperature is not found after them, so the
    // result is false and temperature stays -1.
    Reading r{-1, -1, -1};
    EXPECT_EQ(parseMeasurement(c.line, r), c.ok) << c.legend;
    EXPECT_FLOAT_EQ(r.concentration, c.concentration) << c.legend;
    EXPECT_FLOAT_EQ(r.saturation, c.saturation) << c.legend;
    EXPECT_FLOAT_EQ(r.temperature, c.temperature) << c.legend;
}

// Taken together, the cases show the following. Keywords are matched case-sensitively and in the
// order Oxygen, Saturation, Temperature. A value is read only when a tab follows its keyword.
// Blanks inside a value are removed, so " 2 4 5" gives 245. Text that is not a number counts as 0
// and still succeeds. A float that overflows becomes plus or minus infinity, and 1e-300 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, MeasurementParsing,
    ::testing::Values(
        ParseCase{"well formed",
                  "MEASUREMENT\t4821\t12\tOxygen:\t245.31\tSaturation:\t93.1\tTemperature:\t19.87\r\n",
                  true, 245.31f, 93.1f, 19.87f},
        ParseCase{"temperature ends at CR", "MEAS Oxygen\t1\tSaturation\t2\tTemperature\t12.3\r\n",
                  true, 1, 2, 12.3f},
        ParseCase{"spaces inside values are removed",
                  "MEASUREMENT Oxygen: \t 2 4 5\tSaturation:\t9 3\tTemperature:\t1 9\r\n", true, 245,
                  93, 19},
        ParseCase{"value that is not a number counts 0",
                  "MEASU Oxygen:\tabc\tSaturation:\t93\tTemperature:\t19\r\n", true, 0, 93, 19},
        ParseCase{"keywords out of order",
                  "MEASU Temperature:\t19\tOxygen:\t245\tSaturation:\t93\r\n", false, 245, 93, -1},
        ParseCase{"missing keyword keeps earlier values",
                  "MEASU Oxygen:\t245\tSaturation:\t93\r\n", false, 245, 93, -1},
        ParseCase{"keyword without a tab after it", "MEASU Oxygen:245 Saturation:93 Temperature:19\r\n",
                  false, -1, -1, -1},
        ParseCase{"lower-case keyword is not a keyword",
                  "measu oxygen:\t1\tSaturation:\t2\tTemperature:\t3\r\n", false, -1, -1, -1},
        ParseCase{"huge value becomes infinity, not undefined",
                  "MEASU Oxygen:\t1e300\tSaturation:\t-1e300\tTemperature:\t1e-300\r\n", true,
                  INFINITY, -INFINITY, 0}),
    kel::test::ByLegend());

TEST(ReplySplit, NameThenValuesAfterTheTwoSkippedFields)
{
    using L = QList<QByteArray>;
    // The first field is the name. The next two fields are skipped, and every field after them is
    // a value: "C0Coef", then x and y are dropped, then "1" through "4".
    EXPECT_EQ(splitReply("C0Coef\tx\ty\t1\t2\t3\t4\r\n"), (L{"C0Coef", "1", "2", "3", "4"}));
    EXPECT_EQ(splitReply("Salinity\tx\ty\t0\r\n"), (L{"Salinity", "0"}));
    EXPECT_EQ(splitReply("Interval\t4821\t7\t30\r\n"), (L{"Interval", "30"}));
    // Short lines go through the same steps.
    EXPECT_EQ(splitReply("name\ta\tb\r\n"), (L{"name", "name", "a", "b"}));
    EXPECT_EQ(splitReply("name\ta\r\n"), (L{"name", "a"}));
    EXPECT_EQ(splitReply("abc\r\n"), (L{"", "abc"}));
    EXPECT_EQ(splitReply(""), (L{"", ""}));
    // With only an LF at the end, the value comes out empty, so here the CR is what ends the last
    // value.
    EXPECT_EQ(splitReply("Interval\t4821\t7\t30\n"), (L{"Interval", ""}));
}

TEST(DisplayForm, DropsSpacesAndLineEndsAndWidensTabs)
{
    // Each tab becomes five spaces, spaces are removed, and CR and LF are dropped. So
    // "Interval\t4821" becomes "Interval" plus five spaces plus "4821".
    EXPECT_EQ(displayForm("Interval\t4821\t7\t30\r\n"), "Interval     4821     7     30");
    EXPECT_EQ(displayForm("SYNTAX ERROR\r\n"), "SYNTAXERROR");
    EXPECT_EQ(displayForm("\r\n"), "");
}

TEST(Atoi, ReadsLikeTheCLibrary)
{
    // Follows C atoi. Leading blanks are skipped and an optional sign is read. Reading stops at
    // the first non-digit, so "  -7x" gives -7. No digits gives 0, and overflow clamps to
    // 2147483647.
    EXPECT_EQ(atoiText("0030"), 30);
    EXPECT_EQ(atoiText("15300"), 15300);
    EXPECT_EQ(atoiText("  -7x"), -7);
    EXPECT_EQ(atoiText("+12"), 12);
    EXPECT_EQ(atoiText("abc"), 0);
    EXPECT_EQ(atoiText(""), 0);
    EXPECT_EQ(atoiText("99999999999999999999"), 2147483647);
}

TEST(LineFramer, JoinsChunksAndSplitsAtLineEnds)
{
    LineFramer f;
    // A chunk with no line end yields no lines. Its bytes wait in the framer and join the next
    // chunk.
    EXPECT_TRUE(f.feed("Inter").isEmpty());
    const QList<QByteArray> lines = f.feed("val\t30\r\n#\r\nMEA");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Interval\t30\r\n");
    EXPECT_EQ(lines[1], "#\r\n");
    // The trailing "MEA" has no line end yet, so its 3 bytes stay pending.
    EXPECT_EQ(f.pendingSize(), 3);
}

// CR, LF and CR LF each end one line, and every line is handed out ending in CR LF. A CR at the
// end of one feed followed by an LF at the start of the next counts as a single line end, so the
// framer must remember the last CR across calls. Empty lines between line ends are never handed
// out.
TEST(LineFramer, CrLfAndCrLfEachEndOneLineHandedOutWithCrLf)
{
    struct Case {
        const char* legend;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    } cases[] = {
        {"CR LF", {"a\r\nb\r\n"}, {"a\r\n", "b\r\n"}},
        {"LF alone", {"a\nb\n"}, {"a\r\n", "b\r\n"}},
        {"CR alone", {"a\rb\r"}, {"a\r\n", "b\r\n"}},
        {"CR and LF cut across reads stay one line end", {"a\r", "\nb\r", "\n"}, {"a\r\n", "b\r\n"}},
        {"LF CR is two line ends, the empty line between is dropped", {"a\n\rb\r\n"}, {"a\r\n", "b\r\n"}},
        {"five CR-only lines then two CR LF lines: seven lines",
         {"m1\rm2\rm3\rm4\rm5\rm6\r\nm7\r\n"},
         {"m1\r\n", "m2\r\n", "m3\r\n", "m4\r\n", "m5\r\n", "m6\r\n", "m7\r\n"}},
        {"blank lines are dropped", {"\r\n\r\n\n\r"}, {}},
        {"NUL bytes stay inside the line", {kel::test::bytes("a\0b\r\n")}, {kel::test::bytes("a\0b\r\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LineFramer f;
        QList<QByteArray> lines;
        for (const QByteArray& chunk : c.chunks)
            lines += f.feed(chunk);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(f.overlongLines(), 0u);
    }
}

TEST(LineFramer, OverlongLinesAreCountedWithTheirBytesAndStreaks)
{
    LineFramer f;
    // Every long line is 100 bytes over kMaxPending, which gives a known count of dropped bytes
    // per line.
    const QByteArray longLine(LineFramer::kMaxPending + 100, 'x');
    // Two overlong lines in a row are one streak; a line that fits ends it.
    QList<QByteArray> lines = f.feed(longLine + "\r\n" + longLine + "\nok\r\n");
    ASSERT_EQ(lines.size(), 3);
    // An overlong line is still handed out, cut to kMaxPending bytes plus CR LF. The two long
    // lines lose 100 bytes each, giving the 200 checked below.
    EXPECT_EQ(lines[0], QByteArray(LineFramer::kMaxPending, 'x') + "\r\n");
    EXPECT_EQ(f.overlongLines(), 2u);
    EXPECT_EQ(f.droppedBytes(), 200u);
    EXPECT_EQ(f.overlongStreaks(), 1u);
    // Fed a byte at a time, the next overlong line starts a second streak.
    for (char c : longLine)
        f.feed(QByteArrayView(&c, 1));
    // Fed a byte at a time with no line end, the line is counted as overlong as soon as the
    // pending bytes pass the bound, not when it ends. The single "\r" then closes it as one line.
    EXPECT_EQ(f.overlongLines(), 3u);
    EXPECT_EQ(f.overlongStreaks(), 2u);
    EXPECT_EQ(f.feed("\r").size(), 1);
}

TEST(LineFramer, KeepsOnlyTheNewestBytesOfALineThatNeverEnds)
{
    LineFramer f;
    const QByteArray chunk(1000, 'x');
    for (int i = 0; i < 100; ++i)
        f.feed(chunk);
    // 100 chunks of 1000 bytes pile up with no line end. The pending bytes stay capped at
    // kMaxPending, and everything beyond the cap is counted as dropped.
    EXPECT_EQ(f.pendingSize(), LineFramer::kMaxPending);
    EXPECT_EQ(f.droppedBytes(), quint64(100000 - LineFramer::kMaxPending));
    const QList<QByteArray> lines = f.feed("\r\n#\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "#\r\n");
}

// After a line that outgrew the bound, a reply that arrives in pieces must
// come out whole: the bound drops the oldest bytes, never the newest.
TEST(LineFramer, AReplySplitAcrossReadsAfterAnOverlongLineComesOutWhole)
{
    LineFramer f;
    QByteArray noise;
    // The letters cycle a to z, so comparing the two ends of the noise can show which part of it
    // the framer kept.
    for (int i = 0; i < 3 * LineFramer::kMaxPending; ++i)
        noise.append(char('a' + i % 26));
    EXPECT_TRUE(f.feed(noise).isEmpty());
    EXPECT_TRUE(f.feed("Inter").isEmpty());
    EXPECT_TRUE(f.feed("val\t4821\t1234\t").isEmpty());
    const QList<QByteArray> lines = f.feed("30\r\n");
    ASSERT_EQ(lines.size(), 1);
    const QByteArray reply = "Interval\t4821\t1234\t30\r\n";
    ASSERT_TRUE(lines[0].endsWith(reply)) << lines[0].right(40).toStdString();
    // What precedes it is the newest part of the overlong line.
    const qsizetype kept = lines[0].size() - reply.size();
    EXPECT_LE(lines[0].size(), LineFramer::kMaxPending + 4);
    // The bytes kept before the reply equal the tail of the noise, which shows that the oldest
    // bytes were dropped.
    EXPECT_EQ(lines[0].left(kept), noise.right(kept));
}
