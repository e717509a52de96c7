// `kelcli plot LOG --out FILE [--size WxH] [--interval S] [--window N]`:
// reads a measurement log and draws the strip chart as the plot view shows it
// at the end of that log, into a PNG image or, through a printer, a PDF.
//
// The log is read twice, line by line, so its size does not decide the
// memory used: the first pass counts the records and the gaps between their
// time stamps (for the default interval), the second feeds the chart, which
// keeps only its history ring.
#include "tools/kelcli/PlotCommand.h"

#include "control/link/LineProtocol.h"
#include "control/link/Reading.h"
#include "viewer/chart/CRealTimeGraph.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr qint64 kMaxLine = 64 * 1024;            // longer lines are malformed
constexpr std::uint32_t kMaxWindow = 200000;      // intervals per window
constexpr std::uint32_t kMaxInterval = 86400;     // seconds

const char* const kUsage =
    "usage: kelcli plot LOG --out FILE [--size WxH] [--interval S] [--window N]\n"
    "Draws the chart of a measurement log as the viewer shows it at the end of the log.\n"
    "FILE ending in .png writes an image, .pdf a PDF page of the same size.\n"
    "Defaults: size 800x600, interval the median gap between records (at least 1 s),\n"
    "window 60 intervals.\n";

struct PlotOptions {
    QString log;
    QString out;
    int width = 800;
    int height = 600;
    std::optional<std::uint32_t> interval;
    std::uint32_t window = 60;
    bool pdf = false;
};

void complain(const QString& text)
{
    std::fprintf(stderr, "kelcli plot: %s\n", text.toLocal8Bit().constData());
}

int usageError(const QString& text)
{
    complain(text);
    std::fputs(kUsage, stderr);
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

// Returns an exit code when the words cannot be used, else nothing.
std::optional<int> parseOptions(int argc, char** argv, PlotOptions& o)
{
    bool haveLog = false, haveOut = false;
    for (int i = 0; i < argc; ++i) {
        const QByteArray w = argv[i];
        const bool hasValue = i + 1 < argc;
        if (w == "--out" || w == "--size" || w == "--interval" || w == "--window") {
            if (!hasValue)
                return usageError(QStringLiteral("%1 needs a value").arg(QString::fromLatin1(w)));
            const QByteArray v = argv[++i];
            if (w == "--out") {
                o.out = QString::fromLocal8Bit(v);
                haveOut = true;
            } else if (w == "--size") {
                const QList<QByteArray> wh = v.toLower().split('x');
                const auto width = wh.size() == 2 ? wholeNumber(wh[0], 50, 10000) : std::nullopt;
                const auto height = wh.size() == 2 ? wholeNumber(wh[1], 50, 10000) : std::nullopt;
                if (!width || !height)
                    return usageError(QStringLiteral("--size wants WxH, each 50 to 10000 pixels"));
                o.width = int(*width);
                o.height = int(*height);
            } else if (w == "--interval") {
                o.interval = wholeNumber(v, 1, kMaxInterval);
                if (!o.interval)
                    return usageError(QStringLiteral("--interval wants whole seconds from 1 to %1").arg(kMaxInterval));
            } else {
                const auto n = wholeNumber(v, 1, kMaxWindow);
                if (!n)
                    return usageError(QStringLiteral("--window wants 1 to %1 intervals").arg(kMaxWindow));
                o.window = *n;
            }
        } else if (w.startsWith("--")) {
            return usageError(QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(w)));
        } else if (!haveLog) {
            o.log = QString::fromLocal8Bit(w);
            haveLog = true;
        } else {
            return usageError(QStringLiteral("one log file only"));
        }
    }
    if (!haveLog)
        return usageError(QStringLiteral("name the log file"));
    if (!haveOut)
        return usageError(QStringLiteral("--out FILE is needed"));
    const QString suffix = QFileInfo(o.out).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf"))
        return usageError(QStringLiteral("--out must end in .png or .pdf"));
    o.pdf = suffix == QLatin1String("pdf");
    return std::nullopt;
}

// One record: "%Y-%m-%d\t%H:%M:%S\t" and the measurement line.
struct Record {
    qint64 seconds = 0;  // of the time stamp, taken as it stands (no time zone)
    Reading reading;
};

std::optional<Record> parseRecord(const QByteArray& line)
{
    if (line.size() < 21 || line[10] != '\t' || line[19] != '\t')
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromLatin1(line.left(10)), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(line.mid(11, 8)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    Record r;
    if (!kel::parseMeasurement(QByteArrayView(line).sliced(20), r.reading))
        return std::nullopt;
    r.seconds = date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
    return r;
}

// Calls f(record) for every record of the log; counts lines that are not one.
class LogReader {
public:
    explicit LogReader(const QString& path) : file_(path) {}
    bool open() { return file_.open(QIODevice::ReadOnly); }
    QString error() const { return file_.errorString(); }

    template <class F>
    void read(F&& f)
    {
        file_.seek(0);
        lines_ = malformed_ = 0;
        while (!file_.atEnd()) {
            QByteArray line = file_.readLine(kMaxLine);
            bool tooLong = false;
            while (!line.endsWith('\n') && !file_.atEnd()) {  // drop the rest of an overlong line
                tooLong = true;
                line = file_.readLine(kMaxLine);
                if (line.isEmpty())
                    break;
            }
            if (!tooLong && line.trimmed().isEmpty())
                continue;
            ++lines_;
            const std::optional<Record> r = tooLong ? std::nullopt : parseRecord(line);
            if (r)
                f(*r);
            else
                ++malformed_;
        }
    }
    qint64 lines() const { return lines_; }
    qint64 malformed() const { return malformed_; }

private:
    QFile file_;
    qint64 lines_ = 0;
    qint64 malformed_ = 0;
};

// The plot view's three default curves, all on the common 0..300 scale.
void addDefaultCurves(CRealTimeGraph& g)
{
    g.AddCurve(0x0000FF, 0, 300, QStringLiteral("Oxygen Concentration"), QStringLiteral("0 - 500 µM"),
               QStringLiteral("µM"), 0, 300, 0, 0);
    g.AddCurve(0x00FF00, 0, 300, QStringLiteral("Oxygen Saturation"), QStringLiteral("0 - 120 %"),
               QStringLiteral("%"), 0, 300, 0, 0);
    g.AddCurve(0xFF0000, 0, 300, QStringLiteral("Temperature"), QStringLiteral("0 - 30°C"),
               QStringLiteral("°C"), 0, 30, 0, 0);
}

// One reading as the plot view stores it.
class Feeder {
public:
    explicit Feeder(CRealTimeGraph& g) : g_(g) {}
    void add(const Reading& r)
    {
        double picked = 0.0;
        for (int i = 0; i < g_.GetCurveCount(); ++i) {
            const CurveRecord* c = g_.GetCurve(i);
            if (c->name == QLatin1String("Oxygen Concentration"))
                picked = r.concentration;
            else if (c->name == QLatin1String("Oxygen Saturation"))
                picked = r.saturation;
            else if (c->name == QLatin1String("Temperature"))
                picked = r.temperature;
            const double y = (picked - c->axisMin) / (c->axisMax - c->axisMin) * (c->plotMax - c->plotMin) + c->plotMin;
            g_.SetCurveValue(i, y);
        }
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

private:
    CRealTimeGraph& g_;
    bool advance_ = true;
};

void paintChart(CRealTimeGraph& g, QPainter& painter, const GraphRect& rect)
{
    g.BeginDraw(painter);
    g.Layout(rect);
    g.DrawXTitle(QStringLiteral("Time"), true);
    g.DrawFrame();
    g.DrawCurveScales();
    g.DrawGrid();
    g.DrawCurves();
    g.EndDraw(painter);
}

bool writePng(CRealTimeGraph& g, const PlotOptions& o)
{
    QImage image(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintChart(g, painter, {0, 0, o.width, o.height});
    }
    return image.save(o.out, "PNG");
}

bool writePdf(CRealTimeGraph& g, const PlotOptions& o)
{
    // One page of the chart's size, at 72 dots per inch: a pixel of the
    // picture is a point of the page, and lines and text stay vectors.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(o.out);
    printer.setResolution(72);
    printer.setPageSize(QPageSize(QSize(o.width, o.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const GraphRect page{0, 0, printer.width(), printer.height()};
    g.BeginPrint(painter, page);
    paintChart(g, painter, page);
    return painter.end();
}

int plot(const PlotOptions& o)
{
    LogReader log(o.log);
    if (!log.open()) {
        complain(QStringLiteral("cannot open %1: %2").arg(o.log, log.error()));
        return kExitFailed;
    }

    // Pass 1: records and the gaps between consecutive time stamps.
    qint64 records = 0;
    std::optional<qint64> previous;
    std::map<qint64, qint64> gaps;  // gap in seconds -> how often
    log.read([&](const Record& r) {
        ++records;
        if (previous)
            ++gaps[r.seconds - *previous];
        previous = r.seconds;
    });
    if (log.malformed() > 0)
        complain(QStringLiteral("skipped %1 malformed line(s)").arg(log.malformed()));
    if (log.lines() == 0) {
        complain(QStringLiteral("%1 is empty").arg(o.log));
        return kExitFailed;
    }
    if (records == 0) {
        complain(QStringLiteral("%1 holds no measurement records").arg(o.log));
        return kExitFailed;
    }

    std::uint32_t interval = 1;
    if (o.interval) {
        interval = *o.interval;
    } else if (!gaps.empty()) {
        // The lower median of the gaps, in whole seconds, at least 1.
        const qint64 total = records - 1;
        qint64 seen = 0;
        for (const auto& [gap, count] : gaps) {
            seen += count;
            if (seen * 2 >= total) {
                interval = std::uint32_t(std::clamp<qint64>(gap, 1, kMaxInterval));
                break;
            }
        }
    }
    // The chart counts milliseconds in 32 bits: a window must stay below 49 days.
    if (std::uint64_t(interval) * o.window * 1000u > 0xFFFFFFFFull) {
        complain(QStringLiteral("a window of %1 intervals of %2 s is longer than the chart can count")
                     .arg(o.window)
                     .arg(interval));
        return kExitUsage;
    }

    CRealTimeGraph g;
    g.SetTimeBase(int(interval), int(o.window));
    g.SetRange(0, 0, 100, 300);
    g.SetDoubleBuffer(true);
    g.SetBackgroundColour(0xFFFFFF);
    if (!g.InitialSetting(0, 6, true)) {
        complain(QStringLiteral("not enough memory for a window of %1 intervals").arg(o.window));
        return kExitFailed;
    }
    g.NotReady = false;
    g.Layout(GraphRect{0, 0, o.width, o.height});
    addDefaultCurves(g);
    if (g.GetCurveCount() != 3) {
        complain(QStringLiteral("not enough memory for a window of %1 intervals").arg(o.window));
        return kExitFailed;
    }

    // Pass 2: every record into the chart, oldest first.
    Feeder feeder(g);
    log.read([&](const Record& r) { feeder.add(r.reading); });

    if (!(o.pdf ? writePdf(g, o) : writePng(g, o))) {
        complain(QStringLiteral("cannot write %1").arg(o.out));
        return kExitFailed;
    }
    std::printf("kelcli plot: %lld records, interval %u s, window %u intervals -> %s\n", records, interval,
                o.window, o.out.toLocal8Bit().constData());
    return kExitOk;
}

}  // namespace

int runPlotCommand(int argc, char** argv)
{
    PlotOptions options;
    if (const std::optional<int> code = parseOptions(argc, argv, options))
        return *code;

    // Drawing needs a GUI application; without a display it draws off screen.
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int appArgc = 1;
        static char appName[] = "kelcli";
        static char* appArgv[] = {appName, nullptr};
        app = std::make_unique<QApplication>(appArgc, appArgv);
    }
    return plot(options);
}
