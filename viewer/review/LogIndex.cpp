#include "viewer/review/LogIndex.h"
#include "viewer/review/LogIndexFile.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <numeric>
#include <cmath>
#include <cstring>

namespace kel::review {
namespace {

// Bytes read between two looks at the clock and between two hand-backs of pages.
constexpr qint64 kStride = 4 * 1024 * 1024;
// Leaves kept at most (before they are made longer): the summaries take
// about 220 MB with the levels above them (an eighth more), when every record
// is as short as a record can be.
constexpr qint64 kSummaryBytes = 220'000'000;
constexpr qint64 kMostLeaves =
    kSummaryBytes * 7 / 8 / qint64(sizeof(Summary) + sizeof(SummaryPyramid::Position));
constexpr qint64 kShortestRecord = 60;
// Steps between readings looked at for a sensor's usual interval.
constexpr size_t kStepsForInterval = 63;

}  // namespace

QString SensorSet::name() const
{
    if (model.isEmpty() && serial.isEmpty())
        return QStringLiteral("sensor not named");
    return QString::fromLatin1(model) + QLatin1Char(' ') + QString::fromLatin1(serial);
}

LogIndex::LogIndex() = default;
LogIndex::~LogIndex() = default;

bool LogIndex::setWater(const std::optional<science::WaterConditions>& water)
{
    auto same = [](const science::WaterConditions& a, const science::WaterConditions& b) {
        return a.salinity == b.salinity && a.sensorSalinity == b.sensorSalinity && a.pressureDbar == b.pressureDbar;
    };
    if (water.has_value() == perKilogram_.has_value() && (!water || same(*water, perKilogram_->water())))
        return false;
    if (water)
        perKilogram_.emplace(*water);
    else
        perKilogram_.reset();
    if (paths_.isEmpty())
        return false;
    reset();
    return true;
}

std::optional<science::WaterConditions> LogIndex::water() const
{
    return perKilogram_ ? std::optional(perKilogram_->water()) : std::nullopt;
}

bool LogIndex::open(const QStringList& paths)
{
    paths_ = paths;
    reset();
    for (const auto& f : scanOrder_)
        if (files_[f->state].error.isEmpty())
            return true;
    return false;
}

void LogIndex::reset()
{
    leafCache_.clear();
    files_.clear();
    scanOrder_.clear();
    sets_.clear();
    ordered_.clear();
    lastSet_ = -1;
    current_ = 0;
    otherSensors_ = 0;
    qint64 total = 0;
    for (const QString& path : paths_) {
        auto file = std::make_unique<File>(path);
        file->state = files_.size();
        files_.push_back({path, {}, 0, 0, 0});
        if (!file->map.open()) {
            files_.back().error = file->map.error();
            scanOrder_.push_back(std::move(file));
            continue;
        }
        // The first record gives the file its place in time.
        RecordLine probe;
        const char* p = file->map.data();
        const qint64 size = file->map.size();
        for (qint64 at = 0; at < size && at < kStride;) {
            const void* lf = std::memchr(p + at, '\n', size_t(size - at));
            const qint64 end = lf ? static_cast<const char*>(lf) - p + 1 : size;
            Sample s;
            QByteArrayView model, serial;
            if (probe.read(QByteArrayView(p + at, end - at), s, model, serial) == RecordLine::Record) {
                file->firstMs = s.ms;
                break;
            }
            at = end;
        }
        total += file->map.size();
        scanOrder_.push_back(std::move(file));
    }
    // Longer leaves for a recording too long for the usual ones.
    leafRecords_ = SummaryPyramid::kLeafRecords;
    while (total / kShortestRecord / leafRecords_ > kMostLeaves)
        leafRecords_ *= 2;
    // Files without a record go last, in the order given.
    std::stable_sort(scanOrder_.begin(), scanOrder_.end(), [](const auto& a, const auto& b) {
        const bool ak = a->firstMs != LocalClock::kNone, bk = b->firstMs != LocalClock::kNone;
        if (ak != bk)
            return ak;
        return ak && a->firstMs < b->firstMs;
    });
    for (const auto& f : scanOrder_)
        ordered_.append(f->map.path());
}

SensorSet* LogIndex::setFor(QByteArrayView model, QByteArrayView serial)
{
    if (lastSet_ >= 0 && sameBytes(model, sets_[size_t(lastSet_)]->model)
        && sameBytes(serial, sets_[size_t(lastSet_)]->serial))
        return sets_[size_t(lastSet_)].get();
    for (size_t i = 0; i < sets_.size(); ++i) {
        if (sameBytes(model, sets_[i]->model) && sameBytes(serial, sets_[i]->serial)) {
            lastSet_ = int(i);
            return sets_[i].get();
        }
    }
    // A file that names a new sensor on every line must not make a set of each.
    if (sets_.size() >= size_t(kMaxSensors))
        return nullptr;
    auto set = std::make_unique<SensorSet>(leafRecords_);
    set->model = model.toByteArray();
    set->serial = serial.toByteArray();
    sets_.push_back(std::move(set));
    lastSet_ = int(sets_.size() - 1);
    return sets_.back().get();
}

void LogIndex::addRecord(SensorSet& set, const Sample& sample, int order, qint64 offset, qint64 end)
{
    set.pyramid.append(sample, order, offset);
    set.end = {order, end};
    if (set.steps.size() < kStepsForInterval && set.lastMs != LocalClock::kNone && sample.ms > set.lastMs) {
        set.steps.push_back(sample.ms - set.lastMs);
        std::vector<qint64> sorted = set.steps;
        std::nth_element(sorted.begin(), sorted.begin() + qsizetype(sorted.size() / 2), sorted.end());
        set.intervalMs = sorted[sorted.size() / 2];
    }
    set.lastMs = sample.ms;
}

// One line as read: what it is, where it stands, and for a record its reading
// and sensor (pointing into the mapped file).
struct LogIndex::Line {
    RecordLine::Kind kind = RecordLine::Blank;
    bool ended = true;  // has its line end
    qint64 at = 0, end = 0;
    Sample sample;
    QByteArrayView model, serial;
};

namespace {

// Reads the lines from `at` (a line's start) that start before `until`, the
// last one whole; touches nothing but `reader` and `out`, so it runs on a
// worker beside the thread that reads the lines before.
void readLines(const char* p, qint64 size, qint64 at, qint64 until, RecordLine& reader,
               std::vector<LogIndex::Line>& out)
{
    out.clear();
    LogIndex::Line line;
    while (at < until) {
        const void* lf = std::memchr(p + at, '\n', size_t(size - at));
        line.end = lf ? static_cast<const char*>(lf) - p + 1 : size;
        line.at = at;
        line.ended = lf != nullptr;
        line.kind = reader.read(QByteArrayView(p + at, line.end - at), line.sample, line.model, line.serial);
        out.push_back(line);
        at = line.end;
    }
}

// A stride shorter than this is read on one thread.
constexpr qint64 kSplitBytes = 256 * 1024;

}  // namespace

void LogIndex::scan(File& file, int order, qint64 until)
{
    const char* const p = file.map.data();
    const qint64 size = file.map.size();
    const qint64 from = file.scanned;
    until = std::min(until, size);
    if (from >= until)
        return;
    // A long stride is read by two threads at once: this one reads the
    // first part and takes its lines in as it goes, a worker reads the rest
    // meanwhile, and this one takes those in after. Reading a line costs
    // about twice what taking it in does, so the worker gets three fifths.
    // Its reader starts from the state before the stride; the one thing that
    // carries over from line to line is the instant of the record before,
    // which decides only within an hour the clock repeats, so the rest is
    // read again where its first record comes out otherwise after the first
    // part.
    qint64 split = until;
    if (until - from >= kSplitBytes) {
        const qint64 guess = from + (until - from) * 2 / 5;
        if (const void* lf = std::memchr(p + guess, '\n', size_t(until - guess)))
            split = static_cast<const char*>(lf) - p + 1;
    }
    std::future<void> worker;
    RecordLine restReader = file.reader;
    if (split < until)
        worker = std::async(std::launch::async,
                            [&] { readLines(p, size, split, until, restReader, restLines_); });
    Line line;
    for (qint64 at = from; at < split; at = line.end) {
        const void* lf = std::memchr(p + at, '\n', size_t(size - at));
        line.end = lf ? static_cast<const char*>(lf) - p + 1 : size;
        line.at = at;
        line.ended = lf != nullptr;
        line.kind = file.reader.read(QByteArrayView(p + at, line.end - at), line.sample, line.model, line.serial);
        take(file, order, line);
    }
    qint64 at = split;
    if (worker.valid()) {
        worker.get();
        const auto first = std::find_if(restLines_.begin(), restLines_.end(),
                                        [](const Line& l) { return l.kind == RecordLine::Record; });
        bool same = true;
        if (first != restLines_.end()) {
            RecordLine probe = file.reader;
            Line again = *first;
            probe.read(QByteArrayView(p + again.at, again.end - again.at), again.sample, again.model, again.serial);
            same = again.sample.ms == first->sample.ms;
        }
        if (same)
            file.reader = restReader;
        else
            readLines(p, size, split, until, file.reader, restLines_);
        for (Line& rest : restLines_)
            take(file, order, rest);
        at = restLines_.back().end;
    }
    file.map.release(file.scanned, at);
    file.scanned = at;
    file.countedTo = std::max(file.countedTo, at);
}

void LogIndex::take(File& file, int order, Line& line)
{
    FileState& state = files_[file.state];
    const qint64 at = line.at;
    const RecordLine::Kind kind = line.kind;
    const bool counted = at < file.countedTo;
    SensorSet* set = kind == RecordLine::Record ? setFor(line.model, line.serial) : nullptr;
    if (set && perKilogram_)
        line.sample.value[kCompensated] =
            (*perKilogram_)(line.sample.value[kConcentration], line.sample.value[kTemperature]);
    if (set) {
        // Read again after a growing file's last line was dropped: the
        // readings other sensors had taken from here stay as they were.
        if (set->end.file < order || (set->end.file == order && at >= set->end.offset)) {
            addRecord(*set, line.sample, order, at, line.end);
            if (!counted)
                ++state.records;
        }
    } else if (kind == RecordLine::Record && !counted) {
        ++otherSensors_;
    } else if (kind == RecordLine::Malformed && !counted) {
        ++state.malformed;
    }
    if (kind != RecordLine::Blank && !counted)
        ++state.lines;
    if (!line.ended) {
        file.tailStart = at;
        file.tailKind = kind;
        file.tailSet = set ? lastSet_ : -1;
    }
}

bool LogIndex::indexSome(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    while (current_ < scanOrder_.size()) {
        File& file = *scanOrder_[current_];
        if (!files_[file.state].error.isEmpty() || file.scanned >= file.map.size()) {
            ++current_;
            continue;
        }
        const bool first = file.scanned == 0;
        std::vector<qint64> before;
        for (const auto& set : sets_)
            before.push_back(set->pyramid.records());
        scan(file, int(current_), file.scanned + kStride);
        if (first && file.scanned < file.map.size()) {
            // The first stride tells how many readings the rest of the file holds.
            const double rest = double(file.map.size() - file.scanned) / double(file.scanned);
            for (size_t i = 0; i < sets_.size(); ++i) {
                const qint64 added = sets_[i]->pyramid.records() - (i < before.size() ? before[i] : 0);
                sets_[i]->pyramid.reserve(qint64(double(added) * rest * 1.02));
            }
        }
        if (clock.elapsed() >= budgetMs)
            break;
    }
    for (auto& set : sets_)
        set->pyramid.settle();
    return !finished();
}

void LogIndex::indexAll()
{
    while (indexSome(1000)) {
    }
}

bool LogIndex::finished() const
{
    for (const auto& f : scanOrder_)
        if (files_[f->state].error.isEmpty() && f->scanned < f->map.size())
            return false;
    return true;
}

double LogIndex::progress() const
{
    qint64 done = 0, all = 0;
    for (const auto& f : scanOrder_) {
        done += f->scanned;
        all += f->map.size();
    }
    return all > 0 ? double(done) / double(all) : 1.0;
}

bool LogIndex::checkGrowth()
{
    bool more = false;
    for (size_t order = 0; order < scanOrder_.size(); ++order) {
        File& file = *scanOrder_[order];
        if (!files_[file.state].error.isEmpty() || !file.map.remap())
            continue;
        if (!file.map.error().isEmpty()) {
            files_[file.state].error = file.map.error();
            continue;
        }
        // Later files' readings are already in the sets: a file that is not
        // the last, or one that got shorter, is read again with all the rest.
        const bool last = order + 1 == scanOrder_.size();
        if (file.map.shrunk() || !last) {
            reset();
            return true;
        }
        if (file.tailStart >= 0 && (file.tailKind != RecordLine::Record || file.tailSet < 0)) {
            // The last line had no line end: it may have been half written.
            // It is read again, now that it may be whole.
            FileState& state = files_[file.state];
            if (file.tailKind == RecordLine::Malformed)
                --state.malformed;
            else if (file.tailKind == RecordLine::Record)
                --otherSensors_;
            if (file.tailKind != RecordLine::Blank)
                --state.lines;
            file.scanned = file.countedTo = file.tailStart;
            file.tailStart = -1;
        } else if (file.tailStart >= 0) {
            // The same for a last line read as a record: its leaf is read again.
            SensorSet& set = *sets_[size_t(file.tailSet)];
            const Summary dropped = set.pyramid.level(0).back();
            const SummaryPyramid::Position from = set.pyramid.dropLastLeaf();
            set.end = from;
            set.lastMs = LocalClock::kNone;
            file.scanned = from.offset;
            file.countedTo = file.tailStart;
            --files_[file.state].records;
            --files_[file.state].lines;
            file.reader.setPrevious(dropped.firstMs);
            file.tailStart = -1;
        }
        if (current_ > order)
            current_ = order;
        more = more || file.scanned < file.map.size();
    }
    return more;
}

qint64 LogIndex::malformed() const
{
    return std::accumulate(files_.begin(), files_.end(), qint64(0),
                           [](qint64 n, const FileState& f) { return n + f.malformed; });
}

qint64 LogIndex::records() const
{
    return std::accumulate(sets_.begin(), sets_.end(), qint64(0),
                           [](qint64 n, const auto& s) { return n + s->pyramid.records(); });
}

QStringList LogIndex::problems() const
{
    QStringList out;
    for (const auto& f : scanOrder_) {
        const FileState& state = files_[f->state];
        const QString name = QFileInfo(state.path).fileName();
        if (!state.error.isEmpty())
            out.append(QStringLiteral("%1 cannot be read: %2").arg(name, state.error));
        else if (f->map.size() == 0)
            out.append(QStringLiteral("%1 is empty").arg(name));
        else if (f->scanned >= f->map.size() && state.records == 0)
            out.append(QStringLiteral("%1 holds no readings").arg(name));
    }
    return out;
}

size_t LogIndex::bytes() const
{
    return std::accumulate(sets_.begin(), sets_.end(), size_t(0),
                           [](size_t n, const auto& s) { return n + s->pyramid.bytes(); });
}
}  // namespace kel::review
