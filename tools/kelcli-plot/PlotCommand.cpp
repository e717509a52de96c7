// `kelcli-plot LOG --out FILE [...]` (also run as `kelcli plot ...`): reads a
// measurement log and draws the strip chart as the plot view shows it at the
// end of that log, with a heading (the log's start and a legend), into a PNG
// image or, through a printer, a PDF.
//
// The log is read twice, in blocks through one reused buffer (LogReader), so
// its size does not decide the memory used: the first pass counts the
// records, the gaps between their time stamps (for the default interval) and
// each quantity's extremes (for --range auto), the second feeds the chart,
// which keeps only its history ring. A log from a pipe ("-" or /dev/stdin) is first copied to a temporary
// file, which can be read twice.
//
// The picture is written beside its target under a temporary name and renamed
// over it only when every byte has reached the disk, so a full disk leaves the
// old file (or none) rather than a truncated one (PlotFiles.h).
#include "tools/kelcli-plot/PlotCommand.h"

#include "cli/Arguments.h"
#include "control/link/LogRecord.h"
#include "tools/kelcli-plot/PlotFiles.h"
#include "tools/kelcli-plot/PlotPage.h"
#include "viewer/chart/CRealTimeGraph.h"
#include "viewer/chart/DefaultCurves.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::uint32_t kMaxWindow = 200000;      // intervals per window
constexpr std::uint32_t kMaxInterval = 86400;     // seconds
constexpr std::uint64_t kMaxWindowMs = 0xFFFFFFFFull;  // the chart counts milliseconds in 32 bits

const char* const kDescription =
    "Draws the chart of a measurement log as the viewer shows it at the end of the log,\n"
    "with the log's start and a legend of the curves above it.\n"
    "LOG - (or /dev/stdin) reads the log from standard input.\n"
    "FILE ending in .png writes an image, .pdf a PDF page of the same size.\n"
    "Defaults: size 800x600, interval the median gap between records (at least 1 s),\n"
    "window 60 intervals (a note on stderr tells when it leaves records out).\n"
    "Curves: oxygen (µM), saturation (%), temperature (°C). A reading outside its\n"
    "curve's range is drawn at the edge and counted on stderr.\n"
    "Exit status: 0 drawn, 1 log or picture could not be read or written, 2 usage.";

// The quantities of a reading, in the order of the curves.
enum Quantity { kOxygen, kSaturation, kTemperature, kQuantities };

struct Range {
    double min = 0;
    double max = 0;
};

struct PlotOptions {
    QByteArray log;  // the system's own bytes, as given
    QByteArray out;
    int width = 800;
    int height = 600;
    std::optional<std::uint32_t> interval;
    std::uint32_t window = 60;
    bool all = false;
    bool autoRange = false;
    std::array<std::optional<Range>, kQuantities> ranges;
    bool pdf = false;
};

// A file name for messages (only for showing: the bytes are what is used).
QString shown(const QByteArray& name)
{
    return name == "-" ? QStringLiteral("standard input") : QFile::decodeName(name);
}

void complain(const QString& text)
{
    std::fprintf(stderr, "kelcli-plot: %s\n", text.toLocal8Bit().constData());
}

// One line, and where the whole usage is.
int usageError(const QString& text)
{
    complain(text + QStringLiteral(" (kelcli-plot --help shows the usage)"));
    return kExitUsage;
}

std::optional<std::uint32_t> wholeNumber(const QByteArray& word, std::uint32_t lo, std::uint32_t hi)
{
    bool ok = false;
    const qulonglong v = word.toULongLong(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return std::uint32_t(v);
}

// "NAME=MIN:MAX": the curve and its range; numbers always with a decimal point.
std::optional<int> parseRange(const QString& word, PlotOptions& o, QString& error)
{
    const qsizetype eq = word.indexOf('='), colon = word.indexOf(':', eq + 1);
    if (eq <= 0 || colon < 0) {
        error = QStringLiteral("--range wants NAME=MIN:MAX or auto, not %1").arg(word);
        return std::nullopt;
    }
    const QString name = word.left(eq).toLower();
    static const char* const names[kQuantities] = {"oxygen", "saturation", "temperature"};
    int which = -1;
    for (int i = 0; i < kQuantities; ++i)
        if (name == QLatin1String(names[i]))
            which = i;
    if (which < 0) {
        error = QStringLiteral("--range: no curve %1 (oxygen, saturation, temperature)").arg(word.left(eq));
        return std::nullopt;
    }
    bool okMin = false, okMax = false;
    const double lo = word.mid(eq + 1, colon - eq - 1).toLatin1().toDouble(&okMin);
    const double hi = word.mid(colon + 1).toLatin1().toDouble(&okMax);
    if (!okMin || !okMax || !std::isfinite(lo) || !std::isfinite(hi) || lo >= hi) {
        error = QStringLiteral("--range %1: MIN and MAX are numbers with MIN below MAX").arg(word);
        return std::nullopt;
    }
    o.ranges[which] = Range{lo, hi};
    return which;
}

// Returns an exit code when the program is done (help, version, usage error).
std::optional<int> parseOptions(int argc, char** argv, PlotOptions& o)
{
    cli::CommandLine parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this text."));
    const QCommandLineOption version({"V", "version"}, QStringLiteral("Show the version."));
    const QCommandLineOption out({"o", "out"}, QStringLiteral("The picture to write (.png or .pdf)."), "FILE");
    const QCommandLineOption size("size", QStringLiteral("Picture size in pixels (PDF: points), 50 to 10000 each."), "WxH");
    const QCommandLineOption interval("interval", QStringLiteral("Seconds between readings, 1 to 86400."), "S");
    const QCommandLineOption window("window", QStringLiteral("Intervals in the window, 1 to 200000."), "N");
    const QCommandLineOption all("all", QStringLiteral("One window over the whole log."));
    const QCommandLineOption range("range",
                                   QStringLiteral("A curve's range, e.g. oxygen=200:300 (again for each curve), "
                                                  "or auto: each curve from its lowest to its highest reading."),
                                   "NAME=MIN:MAX|auto");
    parser.addOptions({help, version, out, size, interval, window, all, range});
    parser.addPositionalArgument("LOG", QStringLiteral("The measurement log (.kel), or - for standard input."));

    if (!parser.parseWords(cli::argumentWords(argc, argv)))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(("usage: kelcli-plot LOG --out FILE [options]\n" + parser.helpText().section('\n', 1)).toLocal8Bit().constData(), stdout);
        return kExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("kelcli-plot %s\n", KEL_VERSION);
        return kExitOk;
    }

    const QList<QByteArray> positional = parser.positionalBytes();
    if (positional.isEmpty())
        return usageError(QStringLiteral("name the log file"));
    if (positional.size() > 1)
        return usageError(QStringLiteral("one log file only"));
    o.log = positional.front();
    if (!parser.isSet(out))
        return usageError(QStringLiteral("--out FILE is needed"));
    o.out = parser.bytes(out);
    if (parser.isSet(size)) {
        const QList<QByteArray> wh = parser.bytes(size).toLower().split('x');
        const auto w = wh.size() == 2 ? wholeNumber(wh[0], 50, 10000) : std::nullopt;
        const auto h = wh.size() == 2 ? wholeNumber(wh[1], 50, 10000) : std::nullopt;
        if (!w || !h)
            return usageError(QStringLiteral("--size wants WxH, each 50 to 10000 pixels"));
        o.width = int(*w);
        o.height = int(*h);
    }
    if (parser.isSet(interval)) {
        o.interval = wholeNumber(parser.bytes(interval), 1, kMaxInterval);
        if (!o.interval)
            return usageError(QStringLiteral("--interval wants whole seconds from 1 to %1").arg(kMaxInterval));
    }
    if (parser.isSet(window)) {
        if (parser.isSet(all))
            return usageError(QStringLiteral("--all and --window both set the window; give one"));
        const auto n = wholeNumber(parser.bytes(window), 1, kMaxWindow);
        if (!n)
            return usageError(QStringLiteral("--window wants 1 to %1 intervals").arg(kMaxWindow));
        o.window = *n;
    }
    o.all = parser.isSet(all);
    for (const QString& r : parser.texts(range)) {
        QString error;
        if (r == QLatin1String("auto"))
            o.autoRange = true;
        else if (!parseRange(r, o, error))
            return usageError(error);
    }
    const QByteArray lower = o.out.toLower();
    if (!lower.endsWith(".png") && !lower.endsWith(".pdf"))
        return usageError(QStringLiteral("--out must end in .png or .pdf"));
    o.pdf = lower.endsWith(".pdf");
    return std::nullopt;
}

QString number(double v)
{
    return QString::number(v, 'g', 6);  // always a decimal point, whatever the locale
}

void addCurves(CRealTimeGraph& g, const std::array<std::optional<Range>, kQuantities>& ranges)
{
    for (int i = 0; i < kQuantities; ++i) {
        // The viewer's default curves; a range given for a curve maps its
        // readings onto the common scale instead.
        const defaultcurves::Curve& c = defaultcurves::kCurves[i];
        const QString unit = QString::fromUtf8(c.unit);
        const Range axis = ranges[i].value_or(Range{c.axisMin, c.axisMax});
        const QString text = ranges[i] ? QStringLiteral("%1 - %2 %3").arg(number(axis.min), number(axis.max), unit)
                                       : QString::fromUtf8(c.rangeText);
        g.AddCurve(c.colour, defaultcurves::kPlotMin, defaultcurves::kPlotMax, QString::fromUtf8(c.name), text, unit,
                   axis.min, axis.max, 0, 0);
    }
}

double quantity(const Reading& r, int which)
{
    return which == kOxygen ? r.concentration : which == kSaturation ? r.saturation : r.temperature;
}

// One reading as the plot view stores it; readings of the drawn window that
// lie outside a curve's range are counted (the chart pins them to its edge).
// A gap in the log's time stamps takes the intervals it spans, holding no
// value (NaN), so the time axis counts the real time and the picture's curves
// break there.
class Feeder {
public:
    explicit Feeder(CRealTimeGraph& g) : g_(g) {}
    void add(const Reading& r, bool shown)
    {
        for (int i = 0; i < g_.GetCurveCount() && i < kQuantities; ++i) {
            const CurveRecord* c = g_.GetCurve(i);
            const double v = quantity(r, i);
            if (shown && v > c->axisMax)
                ++above[i];
            else if (shown && v < c->axisMin)
                ++below[i];
            const double y = (v - c->axisMin) / (c->axisMax - c->axisMin) * (c->plotMax - c->plotMin) + c->plotMin;
            g_.SetCurveValue(i, y);
        }
        step();
    }
    void skip(qint64 count)
    {
        for (qint64 n = 0; n < count; ++n) {
            for (int i = 0; i < g_.GetCurveCount(); ++i)
                g_.SetCurveValue(i, std::numeric_limits<double>::quiet_NaN());
            step();
        }
    }
    std::array<qint64, kQuantities> above{};
    std::array<qint64, kQuantities> below{};

private:
    void step()
    {
        g_.AddTimeStamp(g_.ElapsedSeconds * 1000u);
        g_.SetReadoutTime(g_.ElapsedSeconds * 1000u, false);
        std::uint32_t ms = 0;
        g_.GetCursorSample(ms);
        g_.SetReadoutTime(ms, true);
        // The cursor follows the newest sample until the first window is full.
        if (advance_) {
            if (g_.CursorIndex < g_.WindowIntervals)
                ++g_.CursorIndex;
            else
                advance_ = false;
        }
    }

    CRealTimeGraph& g_;
    bool advance_ = true;
};

// The picture as PNG bytes; empty when it could not be made.
QByteArray renderPng(CRealTimeGraph& g, const PlotHeading& heading, const PlotOptions& o)
{
    QImage image(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintPlotPage(g, heading, painter, {0, 0, o.width, o.height}, false);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

QByteArray renderPdf(CRealTimeGraph& g, const PlotHeading& heading, const PlotOptions& o)
{
    // One page of the chart's size, at 72 dots per inch: a pixel of the
    // picture is a point of the page, and lines and text stay vectors.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSize(o.width, o.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        paintPlotPage(g, heading, painter, {0, 0, writer.width(), writer.height()}, true);
        if (!painter.end())
            return {};
    }
    return bytes;
}

int plot(const PlotOptions& o)
{
    QString openError;
    const std::unique_ptr<QIODevice> input = kelcli::openLog(o.log, openError);
    if (!input) {
        complain(QStringLiteral("cannot open %1: %2").arg(shown(o.log), openError));
        return kExitFailed;
    }
    kel::LogReader log(*input);

    // Pass 1: records, the gaps between consecutive time stamps, the first
    // time stamp and each quantity's extremes.
    input->seek(0);
    qint64 records = 0;
    std::optional<qint64> previous;
    std::optional<kel::LogRecord> first;
    std::map<qint64, qint64> gaps;  // gap in seconds -> how often
    std::array<Range, kQuantities> seen;
    seen.fill({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
    log.read([&](const kel::LogRecord& r) {
        ++records;
        if (!first)
            first = r;
        if (previous)
            ++gaps[r.seconds - *previous];
        previous = r.seconds;
        for (int i = 0; i < kQuantities; ++i) {
            const double v = quantity(r.reading, i);
            if (std::isfinite(v)) {
                seen[i].min = std::min(seen[i].min, v);
                seen[i].max = std::max(seen[i].max, v);
            }
        }
    });
    if (log.malformed() > 0)
        complain(QStringLiteral("skipped %1 malformed line(s)").arg(log.malformed()));
    if (log.lines() == 0) {
        complain(QStringLiteral("%1 is empty").arg(shown(o.log)));
        return kExitFailed;
    }
    if (records == 0) {
        complain(QStringLiteral("%1 holds no measurement records").arg(shown(o.log)));
        return kExitFailed;
    }

    std::uint32_t interval = 1;
    if (o.interval) {
        interval = *o.interval;
    } else if (!gaps.empty()) {
        // The lower median of the gaps, in whole seconds, at least 1.
        const qint64 total = records - 1;
        qint64 counted = 0;
        for (const auto& [gap, count] : gaps) {
            counted += count;
            if (counted * 2 >= total) {
                interval = std::uint32_t(std::clamp<qint64>(gap, 1, kMaxInterval));
                break;
            }
        }
    }
    // A gap longer than two intervals is the intervals it spans, without
    // readings; no gap takes more than a window (nothing before it would be
    // in the picture).
    const auto emptySlots = [interval](qint64 gap, std::uint32_t window) -> qint64 {
        if (gap <= 2 * qint64(interval))
            return 0;
        return std::min<qint64>((gap + interval / 2) / interval - 1, qint64(window) + 1);
    };
    std::uint32_t window = o.window;
    if (o.all) {
        // As many intervals as the log spans, as far as the chart can count;
        // the note below tells when that is not all.
        const std::uint64_t longest = std::min<std::uint64_t>(kMaxWindow, kMaxWindowMs / (std::uint64_t(interval) * 1000u));
        qint64 span = records - 1;
        for (const auto& [gap, count] : gaps)
            span += count * emptySlots(gap, std::uint32_t(longest));
        window = std::uint32_t(std::clamp<qint64>(span, 1, qint64(longest)));
    }
    // The chart counts milliseconds in 32 bits: a window must stay below 49 days.
    if (std::uint64_t(interval) * window * 1000u > kMaxWindowMs) {
        return usageError(QStringLiteral("a window of %1 intervals of %2 s is longer than the chart can count "
                                         "(49 days); give fewer intervals with --window N or shorter ones with "
                                         "--interval S")
                              .arg(window)
                              .arg(interval));
    }

    std::array<std::optional<Range>, kQuantities> ranges = o.ranges;
    if (o.autoRange) {
        // Each curve not given a range spans its readings, with a little room.
        for (int i = 0; i < kQuantities; ++i) {
            if (ranges[i] || !(seen[i].min <= seen[i].max))
                continue;
            const double room = seen[i].max > seen[i].min ? (seen[i].max - seen[i].min) * 0.05 : 1.0;
            ranges[i] = Range{seen[i].min - room, seen[i].max + room};
        }
    }

    CRealTimeGraph g;
    g.SetTimeBase(int(interval), int(window));
    g.SetRange(0, defaultcurves::kPlotMin, 100, defaultcurves::kPlotMax);
    g.SetDoubleBuffer(false);  // the page draws into the chart between its steps
    g.SetBackgroundColour(0xFFFFFF);
    if (!g.InitialSetting(0, 6, true)) {
        complain(QStringLiteral("not enough memory for a window of %1 intervals").arg(window));
        return kExitFailed;
    }
    g.NotReady = false;
    g.Layout(GraphRect{0, 0, o.width, o.height});
    addCurves(g, ranges);
    if (g.GetCurveCount() != kQuantities) {
        complain(QStringLiteral("not enough memory for a window of %1 intervals").arg(window));
        return kExitFailed;
    }

    // The window at the end of the log holds its last PointsPerWindow slots.
    qint64 spanned = records;
    for (const auto& [gap, count] : gaps)
        spanned += count * emptySlots(gap, window);
    const qint64 firstShownSlot = spanned - std::min<qint64>(spanned, g.PointsPerWindow);

    // Pass 2: every record into the chart, oldest first.
    Feeder feeder(g);
    input->seek(0);
    qint64 slot = 0, shownRecords = 0;
    std::optional<qint64> last;
    log.read([&](const kel::LogRecord& r) {
        if (last) {
            const qint64 empty = emptySlots(r.seconds - *last, window);
            feeder.skip(empty);
            slot += empty;
        }
        last = r.seconds;
        const bool shown = slot++ >= firstShownSlot;
        shownRecords += shown;
        feeder.add(r.reading, shown);
    });
    if (shownRecords < records)
        complain(QStringLiteral("the window (%1 intervals of %2 s) shows the last %3 of %4 records; "
                                "--all draws the whole log")
                     .arg(window)
                     .arg(interval)
                     .arg(shownRecords)
                     .arg(records));

    for (int i = 0; i < kQuantities; ++i) {
        const CurveRecord* c = g.GetCurve(i);
        const auto tell = [&](qint64 n, const char* side, double limit, const char* edge) {
            if (n > 0)
                complain(QStringLiteral("%1 reading(s) of %2 %3 %4 %5 drawn at the %6 edge (--range sets the range)")
                             .arg(n)
                             .arg(c->name, QLatin1String(side), number(limit), c->unit, QLatin1String(edge)));
        };
        tell(feeder.above[i], "above", c->axisMax, "top");
        tell(feeder.below[i], "below", c->axisMin, "bottom");
    }

    PlotHeading heading;
    const QDate day = QDate::fromJulianDay(first->seconds / 86400);
    const QTime clock = QTime(0, 0).addSecs(int(first->seconds % 86400));
    heading.title = QStringLiteral("Log started %1 %2").arg(day.toString(Qt::ISODate), clock.toString(Qt::ISODate));
    const QByteArray picture = o.pdf ? renderPdf(g, heading, o) : renderPng(g, heading, o);
    if (picture.isEmpty()) {
        complain(QStringLiteral("cannot write %1: the picture could not be drawn (not enough memory?)").arg(shown(o.out)));
        return kExitFailed;
    }
    if (const QString error = kelcli::writeAtomically(o.out, picture); !error.isEmpty()) {
        complain(QStringLiteral("cannot write %1: %2").arg(shown(o.out), error));
        return kExitFailed;
    }
    std::printf("kelcli-plot: %lld records, interval %u s, window %u intervals -> %s\n", records, interval, window,
                o.out.constData());
    std::fflush(stdout);  // a reader that went away is no failure of the plot
    return kExitOk;
}

}  // namespace

int runPlotCommand(int argc, char** argv)
{
    PlotOptions options;
    if (const std::optional<int> code = parseOptions(argc, argv, options))
        return *code;
#ifdef SIGPIPE
    // Printing into a closed pipe must not kill the plot (its file is written).
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // Drawing needs a GUI application; without a display it draws off screen.
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int appArgc = 1;
        static char appName[] = "kelcli-plot";
        static char* appArgv[] = {appName, nullptr};
        app = std::make_unique<QApplication>(appArgc, appArgv);
    }
    return plot(options);
}
