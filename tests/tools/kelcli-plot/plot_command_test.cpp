// kelcli-plot: a measurement log, written in the log's own record format,
// turned into a PNG or a PDF with its heading; the defaults it derives, the
// notes it gives on stderr; and the logs and command lines it refuses.
#include "control/link/MeasurementLog.h"
#include "tools/kelcli-plot/PlotCommand.h"
#include "tools/kelcli-plot/PlotPage.h"
#include "viewer/chart/CRealTimeGraph.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One in-process run of the command: its exit code and everything it printed. The code starts at
// -1 so an unset value cannot pass for 0, 1 or 2.
struct PlotRun {
    int code = -1;
    std::string out;
    std::string err;
};

PlotRun plot(const std::vector<std::string>& words)
{
    // runPlotCommand takes char**, so the words are copied into strings the test owns, and argv
    // points into their buffers; copy must outlive the call.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy)
        argv.push_back(w.data());
    // A null entry closes argv as in main's argv, while argc counts only the words.
    argv.push_back(nullptr);
    PlotRun r;
    // Capture starts just before the call and ends just after it, so out and err hold exactly what
    // this run printed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.code = runPlotCommand(int(words.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

QByteArray measurementLine(double oxygen, double saturation, double temperature)
{
    // One MEASUREMENT line with tab-separated labels, values to two decimals, and CRLF;
    // kel::formatLogRecord adds the record's time in front.
    return QString::asprintf("MEASUREMENT\t4821\t1234\tOxygen:\t%.2f\tSaturation:\t%.2f\tTemperature:\t%.2f\r\n",
                             oxygen, saturation, temperature)
        .toLatin1();
}

// `count` records `gapSeconds` apart, with the values of a slowly drifting sensor.
QByteArray records(int count, int gapSeconds, QDateTime start = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)))
{
    QByteArray log;
    for (int i = 0; i < count; ++i) {
        // sin(i / 15) moves between -1 and 1 and completes a full swing over 100 records, so
        // oxygen stays in 230..270, saturation in 85..95 and temperature in 16..20.
        const double s = std::sin(i / 15.0);
        // i is widened to qint64 before the multiplication, so the offset in seconds is computed
        // in 64 bits.
        log += kel::formatLogRecord(start.addSecs(qint64(i) * gapSeconds),
                                    measurementLine(250 + 20 * s, 90 + 5 * s, 18 + 2 * s));
    }
    return log;
}

// Each test gets its own temporary directory for its logs and pictures; QTemporaryDir removes it
// with its contents when the fixture goes away.
class PlotCommandTest : public testing::Test {
protected:
    // The test stops here if the directory could not be made, because every path below lives in
    // it.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    std::string writeLog(const char* name, const QByteArray& content) const
    {
        QFile f(dir_.filePath(name));
        // This is EXPECT and not ASSERT because ASSERT needs a void function. A failed open is
        // recorded, but the path is still returned, so the run that follows reports the failure
        // too.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }

private:
    QTemporaryDir dir_;
};

QRgb at(const QImage& image, int x, int y)
{
    // Full alpha is forced, so comparing with qRgb, whose alpha is always 0xFF, looks only at the
    // colour: for example, 0x00FF0000 becomes 0xFFFF0000, which equals qRgb(255, 0, 0).
    return image.pixel(x, y) | 0xFF000000u;
}

// The plot as the command lays it out: its three scales' labels take room
// right of the plot, so the layout is that of a chart with the same curves.
GraphRect drawnPlot(const GraphRect& chart, double temperatureMin = 0, double temperatureMax = 30)
{
    // A chart with the command's three curves, set out by Layout, gives the plot rectangle the
    // pixel checks use. The temperature bounds are passed through so its labels, and the room they
    // take, match any --range given.
    CRealTimeGraph g;
    g.AddCurve(0x0000FF, 0, 300, "Oxygen Concentration", "", "", 0, 300, 0, 0);
    g.AddCurve(0x00FF00, 0, 300, "Oxygen Saturation", "", "", 0, 300, 0, 0);
    g.AddCurve(0xFF0000, 0, 300, "Temperature", "", "", temperatureMin, temperatureMax, 0, 0);
    g.Layout(chart);
    return g.PlotRect();
}

}  // namespace

TEST_F(PlotCommandTest, DrawsTheChartAtTheEndOfTheLog)
{
    // 100 records 2 s apart fill more than the default window of 60 intervals.
    const std::string log = writeLog("run.kel", records(100, 2));
    const PlotRun r = plot({log, "--out", path("chart.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("100 records, interval 2 s, window 60 intervals"), std::string::npos) << r.out;

    const QImage image(QString::fromStdString(path("chart.png")));
    ASSERT_EQ(image.size(), QSize(800, 600));
    // The chart stands below the heading, laid out as the viewer lays it out.
    const int band = headingHeight(600);
    // The chart takes the picture's full 800 width, from the bottom of the heading band to the 600
    // bottom.
    const GraphRect plotRect = drawnPlot(GraphRect{0, band, 800, 600});
    const int midY = (plotRect.top + plotRect.bottom) / 2;
    EXPECT_EQ(at(image, plotRect.left, midY), qRgb(0, 0, 0));  // the frame
    // The window is full: the cursor stands at the right edge, its shadow beside it.
    EXPECT_EQ(at(image, plotRect.right - 1, midY), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, plotRect.right, midY), qRgb(0, 0, 0));
    // All three curves, each in its colour, somewhere in the plot.
    int red = 0, green = 0, blue = 0;
    // The loops skip the frame rows and columns and the last 10 columns, so the red cursor at the
    // right edge is not counted as curve.
    for (int y = plotRect.top + 1; y < plotRect.bottom; ++y)
        for (int x = plotRect.left + 1; x < plotRect.right - 10; ++x) {
            red += at(image, x, y) == qRgb(255, 0, 0);
            green += at(image, x, y) == qRgb(0, 255, 0);
            blue += at(image, x, y) == qRgb(0, 0, 255);
        }
    EXPECT_GT(red, 500);
    EXPECT_GT(green, 500);
    EXPECT_GT(blue, 500);

    // The heading: the start as text and a legend stroke in each curve's colour.
    int dark = 0;
    red = green = blue = 0;
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < 800; ++x) {
            const QRgb p = at(image, x, y);
            // A dark pixel whose red equals its green counts as text; the pure red and green
            // strokes never pass this test.
            dark += qGray(p) < 100 && qRed(p) == qGreen(p);
            red += p == qRgb(255, 0, 0);
            green += p == qRgb(0, 255, 0);
            blue += p == qRgb(0, 0, 255);
        }
    EXPECT_GT(dark, 100) << "the title and the legend texts";
    EXPECT_GT(red, 10);
    EXPECT_GT(green, 10);
    EXPECT_GT(blue, 10);
}

TEST_F(PlotCommandTest, AirSaturatedColdWaterIsDrawnWhereTheOxygenScaleSaysNotAtItsTop)
{
    // 400 µM, as water saturated with air holds at about 5 °C: on the scale
    // "0 - 500 µM" four fifths up the plot, as the viewer draws it.
    QByteArray log;
    // Saturation and temperature are 0 throughout, so the concentration alone sits high in the
    // plot.
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
    for (int i = 0; i < 100; ++i)
        log += kel::formatLogRecord(start.addSecs(qint64(i) * 2), measurementLine(400, 0, 0));
    const PlotRun r = plot({writeLog("cold.kel", log), "--out", path("cold.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage image(QString::fromStdString(path("cold.png")));
    const GraphRect plotRect = drawnPlot(GraphRect{0, headingHeight(600), 800, 600});
    std::vector<int> rows;
    for (int y = plotRect.top + 1; y < plotRect.bottom; ++y)
        for (int x = plotRect.left + 1; x < plotRect.right - 10; ++x)
            if (at(image, x, y) == qRgb(255, 0, 0))  // the concentration's colour
                rows.push_back(y);
    ASSERT_GT(rows.size(), 300u);
    // nth_element moves the median row into the middle slot. The median ignores stray pixels from
    // line width and the curve's first columns.
    std::nth_element(rows.begin(), rows.begin() + rows.size() / 2, rows.end());
    // Four fifths up from the bottom: with top 100 and bottom 500 this gives 500 - 0.8 * 400 =
    // 180, and the check allows 3 px either way.
    const double expected = plotRect.bottom - 0.8 * (plotRect.bottom - plotRect.top);
    EXPECT_NEAR(rows[rows.size() / 2], expected, 3);
}

TEST_F(PlotCommandTest, ScalesAndTimeTitleStandApartInsideThePicture)
{
    const std::string log = writeLog("s.kel", records(100, 2));
    // A range whose labels are long: 17.250 .. 19.500.
    for (const QSize size : {QSize(800, 600), QSize(400, 300), QSize(1200, 400)}) {
        SCOPED_TRACE(size.width());
        const std::string dims = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // --all and the temperature range fix what is drawn, so drawnPlot can repeat the layout
        // with 17.25 and 19.5.
        const PlotRun r = plot({log, "--out", path("s.png"), "--size", dims, "--all", "--range", "temperature=17.25:19.5"});
        ASSERT_EQ(r.code, 0) << r.err;
        const QImage image(QString::fromStdString(path("s.png")));
        const GraphRect p = drawnPlot(GraphRect{0, headingHeight(size.height()), size.width(), size.height()},
                                      17.25, 19.5);

        // Right of the plot: the label columns in curve order (red oxygen,
        // green saturation, blue temperature), apart, none cut by the edge.
        enum { kRed, kGreen, kBlue };
        // Each test has one channel above 150 and the other two below 110. This still catches
        // anti-aliased label pixels but rejects greys and mixed edge colours.
        const auto hue = [&](int x, int y) -> int {
            const QRgb c = at(image, x, y);
            if (qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110)
                return kRed;
            if (qGreen(c) > 150 && qRed(c) < 110 && qBlue(c) < 110)
                return kGreen;
            if (qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110)
                return kBlue;
            return -1;
        };
        // lo starts at the width and hi at -1, so a colour never seen keeps hi at -1 and fails the
        // assertion below.
        int lo[3] = {size.width(), size.width(), size.width()}, hi[3] = {-1, -1, -1};
        // The scan runs 10 px above and below the plot because the end labels may stand beyond it,
        // and it starts 3 px right of the plot to miss the frame and the cursor.
        for (int y = p.top - 10; y <= p.bottom + 10; ++y)
            for (int x = p.right + 3; x < size.width(); ++x)
                if (const int h = hue(x, y); h >= 0) {
                    lo[h] = std::min(lo[h], x);
                    hi[h] = std::max(hi[h], x);
                }
        for (int h : {kRed, kGreen, kBlue})
            ASSERT_GE(hi[h], 0) << "no labels of curve " << h;
        // The rightmost pixel of each column lies left of the next column's leftmost, which shows
        // both their order and that they do not overlap.
        EXPECT_LT(hi[kRed], lo[kGreen]);
        EXPECT_LT(hi[kGreen], lo[kBlue]);
        EXPECT_LT(hi[kBlue], size.width() - 1) << "the last column is cut by the picture's edge";

        // Below the plot, "Time" (red) stands left of the plot; the time
        // labels and the read-out start at or right of its edge.
        int title = 0, misplaced = 0;
        for (int y = p.bottom + 2; y < size.height(); ++y)
            for (int x = 0; x <= p.right; ++x)
                if (hue(x, y) == kRed)
                    (x < p.left - 2 ? title : misplaced) += 1;
        EXPECT_GT(title, 10);
        EXPECT_EQ(misplaced, 0);
    }
}

TEST_F(PlotCommandTest, GapsInTheLogAreGapsInTheCurvesAndTakeTheirTime)
{
    // 30 records 2 s apart, a minute without records, 30 more.
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
    // The first 30 records run from 0 to 58 s and the next start at 118 s. The 60 s between them
    // are 30 intervals, 29 of them empty, and the log spans 176 s, that is 88 intervals.
    const std::string log = writeLog("gap.kel", records(30, 2, start) + records(30, 2, start.addSecs(58 + 60)));
    struct Case {
        std::vector<std::string> options;
        const char* summary;
        const char* note;  // or nullptr for none
    } cases[] = {
        // 61 slots: the 30 records after the gap, its 29 empty intervals, 2 before it.
        {{}, "60 records, interval 2 s, window 60 intervals", "shows the last 32 of 60 records"},
        // The whole log spans 59 + 29 intervals.
        {{"--all"}, "window 88 intervals", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        std::vector<std::string> words = {log, "--out", path("g.png")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const PlotRun r = plot(words);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        // The "shows the last" note must appear exactly when the case expects one.
        EXPECT_EQ(r.err.find("shows the last") != std::string::npos, c.note != nullptr) << r.err;
        if (c.note) {
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        }

        // The saturation curve (green) is missing over the gap's columns.
        const QImage image(QString::fromStdString(path("g.png")));
        const GraphRect p = drawnPlot(GraphRect{0, headingHeight(600), 800, 600});
        int first = -1, last = -1, longestRun = 0, run = 0;
        // For each column the scan asks only whether any green pixel is present. run counts the
        // empty columns since the last green one, and it is folded into longestRun only when green
        // returns, so empty columns before the first or after the last do not count.
        for (int x = p.left + 1; x < p.right - 2; ++x) {
            bool green = false;
            for (int y = p.top + 1; y < p.bottom && !green; ++y)
                green = at(image, x, y) == qRgb(0, 255, 0);
            if (green) {
                if (first >= 0)
                    longestRun = std::max(longestRun, run);
                first = first < 0 ? x : first;
                last = x;
                run = 0;
            } else {
                ++run;
            }
        }
        ASSERT_GE(first, 0);
        // 29 intervals without a reading: half the default window, a third of the whole log's.
        EXPECT_GT(longestRun, p.width() / 4) << "first " << first << " last " << last;
    }
}

TEST_F(PlotCommandTest, NotesOnWhatThePictureLeavesOut)
{
    // Temperature runs 16..20 °C; oxygen 230..270 µM.
    const std::string log = writeLog("notes.kel", records(100, 2));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<const char*> said;     // on stderr
        std::vector<const char*> notSaid;
    } cases[] = {
        {"default window", {}, {"shows the last", "of 100 records; --all draws the whole log"}, {"drawn at the"}},
        {"whole log", {"--all"}, {}, {"shows the last", "drawn at the"}},
        // Only readings inside the drawn window are counted.
        {"range, window", {"--range", "temperature=17:19.5"},
         {"31 reading(s) of Temperature below 17 °C drawn at the bottom edge"}, {"above"}},
        {"range, whole log", {"--all", "--range=temperature=17:19.5", "--range", "OXYGEN=0:1000"},
         {"22 reading(s) of Temperature above 19.5 °C drawn at the top edge", "31 reading(s) of Temperature below 17"},
         {"Oxygen"}},
        {"auto", {"--all", "--range", "temperature=17:19.5", "--range", "auto"}, {"Temperature above 19.5"}, {"Oxygen", "Saturation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {log, "--out", path("n.png")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const PlotRun r = plot(words);
        ASSERT_EQ(r.code, 0) << r.err;
        for (const char* text : c.said)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        for (const char* text : c.notSaid)
            EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    }
    // 100 records 2 s apart span 99 intervals.
    EXPECT_NE(plot({log, "--out", path("n.png"), "--all"}).out.find("window 99 intervals"), std::string::npos);
}

TEST_F(PlotCommandTest, HelpAndVersion)
{
    const PlotRun help = plot({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* text : {"usage: kelcli-plot LOG --out FILE", "--range", "--all", "--version", "Exit status"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const PlotRun version = plot({"-V"});
    EXPECT_EQ(version.code, 0);
    // rfind(text, 0) == 0 tests that the output starts with the text.
    EXPECT_EQ(version.out.rfind("kelcli-plot 1.", 0), 0u) << version.out;
}

TEST_F(PlotCommandTest, DefaultsAndOptions)
{
    struct Case {
        const char* name;
        QByteArray log;
        std::vector<std::string> options;
        const char* summary;
        QSize size;
    } cases[] = {
        {"median", records(30, 5) + records(30, 5, QDateTime(QDate(2024, 3, 2), QTime(8, 0))), {},
         "60 records, interval 5 s, window 60", {800, 600}},
        {"same-second", records(20, 0), {}, "interval 1 s", {800, 600}},
        {"single", records(1, 2), {}, "1 records, interval 1 s", {800, 600}},
        {"given", records(40, 2), {"--interval", "10", "--window", "30", "--size", "400x300"},
         "interval 10 s, window 30 intervals", {400, 300}},
        {"day", records(3, 1), {"--window", "86400", "--size", "1200X600"}, "window 86400", {1200, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {writeLog(c.name, c.log), "--out", path("o.png")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const PlotRun r = plot(words);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        EXPECT_EQ(QImage(QString::fromStdString(path("o.png"))).size(), c.size);
    }
}

TEST_F(PlotCommandTest, MalformedLinesAreSkippedAndCounted)
{
    // Four lines are skipped: the garbage, the PROMPT# line, the thirteenth month and the overlong
    // line. The blank line is dropped without counting, and the 10 + 5 good records remain.
    QByteArray log = records(10, 2);
    log += "garbage\r\n";
    log += "2024-03-01\t10:00:20\tPROMPT#\r\n";                     // no measurement
    log += "2024-13-01\t10:00:22\t" + measurementLine(1, 2, 3);     // no such month
    log += QByteArray(100000, 'x') + "\n";                          // one overlong line
    log += "\r\n";                                                  // blank: not counted
    log += records(5, 2, QDateTime(QDate(2024, 3, 1), QTime(10, 1, 0)));
    const PlotRun r = plot({writeLog("mixed.kel", log), "--out", path("m.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("skipped 4 malformed line(s)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("15 records"), std::string::npos) << r.out;
}

TEST_F(PlotCommandTest, PrintsAPdfPageOfTheChartsSize)
{
    const PlotRun r = plot({writeLog("p.kel", records(70, 2)), "--out", path("chart.pdf"), "--size", "640x480"});
    ASSERT_EQ(r.code, 0) << r.err;
    QFile pdf(QString::fromStdString(path("chart.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The PDF page measures the --size values, 640 by 480.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 640.000000 480.000000]")) << bytes.left(2000).constData();
}

TEST_F(PlotCommandTest, RefusedLogs)
{
    struct Case {
        const char* name;
        QByteArray content;
        bool create;
        const char* message;
    } cases[] = {
        {"missing.kel", "", false, "cannot open"},
        {"empty.kel", "", true, "is empty"},
        {"blank.kel", "\r\n\r\n", true, "is empty"},
        {"junk.kel", "hello\nworld\n", true, "holds no measurement records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = c.create ? writeLog(c.name, c.content) : path(c.name);
        const PlotRun r = plot({log, "--out", path("x.png")});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused log leaves no picture, so x.png is still absent on the next case.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("x.png"))));
    }
    // A file that cannot be written.
    const PlotRun r = plot({writeLog("ok.kel", records(3, 2)), "--out", path("no/such/dir/x.png")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

TEST_F(PlotCommandTest, UsageErrors)
{
    const std::string log = writeLog("u.kel", records(3, 2));
    const std::string png = path("u.png");
    // Each line is refused before any log is read or picture is written, with exit status 2.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {log},
        {"--out", png},
        {log, "--out"},
        {log, "--out", path("u.jpg")},
        {log, log, "--out", png},
        {log, "--out", png, "--size", "800"},
        {log, "--out", png, "--size", "10x10"},
        {log, "--out", png, "--size", "axb"},
        {log, "--out", png, "--interval", "0"},
        {log, "--out", png, "--interval", "-2"},
        {log, "--out", png, "--window", "0"},
        {log, "--out", png, "--window", "9999999"},
        {log, "--out", png, "--colour", "red"},
        {log, "--out", png, "--interval", "86400", "--window", "100"},  // past 49 days
        {log, "--out", png, "--all", "--window", "100"},
        {log, "--out", png, "--range", "oxygen"},
        {log, "--out", png, "--range", "oxygen=300:200"},
        {log, "--out", png, "--range", "oxygen=1,5:3"},
        {log, "--out", png, "--range", "pressure=1:2"},
    };
    for (const auto& words : cases) {
        const PlotRun r = plot(words);
        // The last word is printed to show which case failed.
        EXPECT_EQ(r.code, 2) << (words.empty() ? "" : words.back());
        // One line that says what is wrong and where the usage is.
        EXPECT_EQ(r.err.rfind("kelcli-plot: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        // Exactly one newline means the message is one whole line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // None of the refused command lines has made the picture they named.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
}
