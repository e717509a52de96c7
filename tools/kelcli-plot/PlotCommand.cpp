// `kelcli plot LOG --out FILE [--size WxH] [--interval S] [--window N]`:
// reads a measurement log and draws the strip chart as the plot view shows it
// at the end of that log, into a PNG image or, through a printer, a PDF.
//
// The log is read twice, line by line, so its size does not decide the
// memory used: the first pass counts the records and the gaps between their
// time stamps (for the default interval), the second feeds the chart, which
// keeps only its history ring. A log from a pipe ("-" or /dev/stdin) is first
// copied to a temporary file, which can be read twice.
//
// The picture is written beside its target under a temporary name and renamed
// over it only when every byte has reached the disk, so a full disk leaves the
// old file (or none) rather than a truncated one. File names are used as the
// system's own bytes, never through text, so no name is silently changed.
#include "tools/kelcli/PlotCommand.h"

#include "tools/kelcli/LogRecord.h"
#include "viewer/chart/CRealTimeGraph.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr std::uint32_t kMaxWindow = 200000;      // intervals per window
constexpr std::uint32_t kMaxInterval = 86400;     // seconds

const char* const kUsage =
    "usage: kelcli plot LOG --out FILE [--size WxH] [--interval S] [--window N]\n"
    "Draws the chart of a measurement log as the viewer shows it at the end of the log.\n"
    "LOG - (or /dev/stdin) reads the log from standard input.\n"
    "FILE ending in .png writes an image, .pdf a PDF page of the same size.\n"
    "Defaults: size 800x600, interval the median gap between records (at least 1 s),\n"
    "window 60 intervals.\n";

struct PlotOptions {
    QByteArray log;  // the system's own bytes, as given
    QByteArray out;
    int width = 800;
    int height = 600;
    std::optional<std::uint32_t> interval;
    std::uint32_t window = 60;
    bool pdf = false;
};

// A file name for messages (only for showing: the bytes are what is used).
QString shown(const QByteArray& name)
{
    return name == "-" ? QStringLiteral("standard input") : QFile::decodeName(name);
}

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
                o.out = v;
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
            o.log = w;
            haveLog = true;
        } else {
            return usageError(QStringLiteral("one log file only"));
        }
    }
    if (!haveLog)
        return usageError(QStringLiteral("name the log file"));
    if (!haveOut)
        return usageError(QStringLiteral("--out FILE is needed"));
    const QByteArray lower = o.out.toLower();
    if (!lower.endsWith(".png") && !lower.endsWith(".pdf"))
        return usageError(QStringLiteral("--out must end in .png or .pdf"));
    o.pdf = lower.endsWith(".pdf");
    return std::nullopt;
}

#ifdef Q_OS_UNIX
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

// Opens the log for reading twice: a pipe is first copied to a temporary file.
std::unique_ptr<QIODevice> openLog(const QByteArray& name, QString& error)
{
    auto file = std::make_unique<QFile>();
#ifdef Q_OS_UNIX
    int fd = 0;
    if (name != "-") {
        do {
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = systemError(errno);
            return nullptr;
        }
    }
    if (!file->open(fd, QIODevice::ReadOnly, fd == 0 ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        if (fd != 0)
            ::close(fd);
        return nullptr;
    }
#else
    bool opened = false;
    if (name == "-") {
        opened = file->open(stdin, QIODevice::ReadOnly);
    } else {
        file->setFileName(QFile::decodeName(name));
        opened = file->open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = file->errorString();
        return nullptr;
    }
#endif
    if (!file->isSequential())
        return file;

    auto copy = std::make_unique<QTemporaryFile>();
    if (!copy->open()) {
        error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
        return nullptr;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file->read(buffer, sizeof buffer);
        if (n == 0 || (n < 0 && file->atEnd()))
            break;
        if (n < 0) {
            error = file->errorString();
            return nullptr;
        }
        if (copy->write(buffer, n) != n) {
            error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
            return nullptr;
        }
    }
    if (!copy->flush() || !copy->seek(0)) {
        error = QStringLiteral("cannot make a temporary copy: %1").arg(copy->errorString());
        return nullptr;
    }
    return copy;
}

// Writes `data` to `target` whole or not at all: a temporary file beside it,
// every write, the flush to disk and the close checked, then renamed over the
// target. Returns the system's reason on failure (the temporary is removed).
QString writeAtomically(const QByteArray& target, const QByteArray& data)
{
#ifdef Q_OS_UNIX
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return systemError(errno);
    // mkstemp makes the file private; the picture gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    int error = 0;
    for (qsizetype done = 0; done < data.size() && error == 0;) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return systemError(error);
    }
    return {};
#else
    QSaveFile file(QFile::decodeName(target));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return file.errorString();
    return {};
#endif
}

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

// The picture as PNG bytes; empty when it could not be made.
QByteArray renderPng(CRealTimeGraph& g, const PlotOptions& o)
{
    QImage image(o.width, o.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintChart(g, painter, {0, 0, o.width, o.height});
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

QByteArray renderPdf(CRealTimeGraph& g, const PlotOptions& o)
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
        const GraphRect page{0, 0, writer.width(), writer.height()};
        g.BeginPrint(painter, page);
        paintChart(g, painter, page);
        if (!painter.end())
            return {};
    }
    return bytes;
}

int plot(const PlotOptions& o)
{
    QString openError;
    const std::unique_ptr<QIODevice> input = openLog(o.log, openError);
    if (!input) {
        complain(QStringLiteral("cannot open %1: %2").arg(shown(o.log), openError));
        return kExitFailed;
    }
    kelcli::LogReader log(*input);

    // Pass 1: records and the gaps between consecutive time stamps.
    input->seek(0);
    qint64 records = 0;
    std::optional<qint64> previous;
    std::map<qint64, qint64> gaps;  // gap in seconds -> how often
    log.read([&](const kelcli::LogRecord& r) {
        ++records;
        if (previous)
            ++gaps[r.seconds - *previous];
        previous = r.seconds;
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
        complain(QStringLiteral("a window of %1 intervals of %2 s is longer than the chart can count "
                                "(49 days); give fewer intervals with --window N or shorter ones with --interval S")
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
    input->seek(0);
    log.read([&](const kelcli::LogRecord& r) { feeder.add(r.reading); });

    const QByteArray picture = o.pdf ? renderPdf(g, o) : renderPng(g, o);
    if (picture.isEmpty()) {
        complain(QStringLiteral("cannot write %1: the picture could not be drawn (not enough memory?)").arg(shown(o.out)));
        return kExitFailed;
    }
    if (const QString error = writeAtomically(o.out, picture); !error.isEmpty()) {
        complain(QStringLiteral("cannot write %1: %2").arg(shown(o.out), error));
        return kExitFailed;
    }
    std::printf("kelcli plot: %lld records, interval %u s, window %u intervals -> %s\n", records, interval,
                o.window, o.out.constData());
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
        static char appName[] = "kelcli";
        static char* appArgv[] = {appName, nullptr};
        app = std::make_unique<QApplication>(appArgc, appArgv);
    }
    return plot(options);
}
