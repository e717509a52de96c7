#include "viewer/review/LogIndex.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <numeric>
#include <cmath>
#include <cstring>

namespace kel::review {
namespace {

// Walks the pyramid from its top over the nodes that overlap [fromMs,
// toMs]. `whole(level, node)` takes a node as it is and says so (true), or
// leaves it to be opened: into its children, or for a leaf into `leaf(index)`,
// which reads its single readings.
template <class Whole, class Leaf>
void walkOverlapping(const SummaryPyramid& pyramid, qint64 fromMs, qint64 toMs, Whole whole, Leaf leaf)
{
    auto visit = [&](auto&& self, int level, size_t i) -> void {
        const Summary& node = pyramid.level(level)[i];
        if (node.empty() || node.lastMs < fromMs || node.firstMs > toMs)
            return;
        if (whole(level, node))
            return;
        if (level == 0) {
            leaf(i);
            return;
        }
        const size_t end = std::min(pyramid.level(level - 1).size(), (i + 1) * SummaryPyramid::kFanOut);
        for (size_t j = i * SummaryPyramid::kFanOut; j < end; ++j)
            self(self, level - 1, j);
    };
    const int top = pyramid.levelCount() - 1;
    for (size_t i = 0; i < pyramid.level(top).size(); ++i)
        visit(visit, top, i);
}

// Bytes read between two looks at the clock and between two hand-backs of pages.
constexpr qint64 kStride = 4 * 1024 * 1024;
// Leaves whose readings are kept for the views: some 10 MB, several screens
// of single readings.
constexpr size_t kCachedLeaves = 16384;
// Leaves kept at most (before they are made longer): the summaries take
// about 220 MB with the levels above them (an eighth more), when every record
// is as short as a record can be.
constexpr qint64 kSummaryBytes = 220'000'000;
constexpr qint64 kMostLeaves =
    kSummaryBytes * 7 / 8 / qint64(sizeof(Summary) + sizeof(SummaryPyramid::Position));
constexpr qint64 kShortestRecord = 60;
// Steps between readings looked at for a sensor's usual interval.
constexpr size_t kStepsForInterval = 63;

// A model or serial number is a few bytes: compared in place rather than by a
// call to memcmp for every record.
bool sameBytes(QByteArrayView a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    const char* x = a.data();
    const char* y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

}  // namespace

QString SensorSet::name() const
{
    if (model.isEmpty() && serial.isEmpty())
        return QStringLiteral("sensor not named");
    return QString::fromLatin1(model) + QLatin1Char(' ') + QString::fromLatin1(serial);
}

struct LogIndex::File {
    explicit File(const QString& path) : map(path) {}
    MappedFile map;
    size_t state = 0;          // its entry in files_
    RecordLine reader;
    qint64 scanned = 0;        // bytes read to the end of a line
    qint64 countedTo = 0;      // lines starting before this were counted already
    qint64 tailStart = -1;     // a last line without its line end, read as it stood
    RecordLine::Kind tailKind = RecordLine::Blank;
    int tailSet = -1;
    qint64 firstMs = LocalClock::kNone;
};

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

template <class F>
void LogIndex::readLeaf(const SensorSet& set, size_t leaf, F&& take) const
{
    const Summary& summary = set.pyramid.level(0)[leaf];
    const SummaryPyramid::Position pos = set.pyramid.leafPosition(leaf);
    const File& file = *scanOrder_[size_t(pos.file)];
    const char* const p = file.map.data();
    const qint64 size = std::min(file.map.size(), file.scanned);
    RecordLine& reader = again_;
    reader.setPrevious(summary.firstMs);
    quint32 found = 0;
    Sample sample;
    QByteArrayView model, serial;
    for (qint64 at = pos.offset; at < size && found < summary.records;) {
        const void* lf = std::memchr(p + at, '\n', size_t(size - at));
        const qint64 end = lf ? static_cast<const char*>(lf) - p + 1 : size;
        if (reader.read(QByteArrayView(p + at, end - at), sample, model, serial) == RecordLine::Record
            && sameBytes(model, set.model) && sameBytes(serial, set.serial)) {
            ++found;
            if (perKilogram_)
                sample.value[kCompensated] = (*perKilogram_)(sample.value[kConcentration], sample.value[kTemperature]);
            take(sample, QByteArrayView(p + at, end - at));
        }
        at = end;
    }
}

const std::vector<Sample>& LogIndex::leafReadings(int s, size_t leaf) const
{
    const SensorSet& set = *sets_[size_t(s)];
    const bool last = leaf + 1 >= set.pyramid.leafCount();
    const quint64 key = (quint64(s) << 40) | leaf;
    if (!last) {
        if (const auto found = leafCache_.find(key); found != leafCache_.end())
            return found->second;
        if (leafCache_.size() >= kCachedLeaves)
            leafCache_.clear();
    }
    std::vector<Sample>& out = last ? uncached_ : leafCache_[key];
    out.clear();
    readLeaf(set, leaf, [&](const Sample& sample, QByteArrayView) { out.push_back(sample); });
    return out;
}

std::vector<Sample> LogIndex::readings(int s, qint64 fromMs, qint64 toMs, size_t maxLeaves) const
{
    std::vector<Sample> out;
    const SensorSet& set = *sets_[size_t(s)];
    const size_t leaves = set.pyramid.leafCount();
    if (leaves == 0)
        return out;
    size_t first = set.pyramid.leafAt(fromMs);
    size_t last = std::min(set.pyramid.leafAt(toMs), leaves - 1);
    if (first > 0)
        --first;
    last = std::min(last, first + maxLeaves);
    std::optional<Sample> before;
    bool after = false;
    for (size_t leaf = first; leaf <= last && !after; ++leaf) {
        for (const Sample& sample : leafReadings(s, leaf)) {
            if (sample.ms < fromMs) {
                before = sample;
                continue;
            }
            if (before) {
                out.push_back(*before);
                before.reset();
            }
            out.push_back(sample);
            after = sample.ms > toMs;
            if (after)
                break;
        }
    }
    if (before && out.empty())
        out.push_back(*before);
    return out;
}

std::optional<Sample> LogIndex::readingNear(int s, qint64 ms) const
{
    std::optional<Sample> best;
    for (const Sample& sample : readings(s, ms, ms, 2)) {
        if (!best || std::llabs(sample.ms - ms) < std::llabs(best->ms - ms))
            best = sample;
    }
    return best;
}

Summary LogIndex::summarise(int s, qint64 fromMs, qint64 toMs) const
{
    Summary out;
    const SensorSet& set = *sets_[size_t(s)];
    if (set.pyramid.empty())
        return out;
    walkOverlapping(
        set.pyramid, fromMs, toMs,
        [&](int, const Summary& node) {
            if (!(fromMs <= node.firstMs && node.lastMs <= toMs))
                return false;
            out.merge(node);
            return true;
        },
        [&](size_t leaf) {
            for (const Sample& sample : leafReadings(s, leaf))
                if (sample.ms >= fromMs && sample.ms <= toMs)
                    out.add(sample);
        });
    return out;
}

size_t LogIndex::forEachRecord(int s, qint64 fromMs, qint64 toMs, size_t next, size_t leaves,
                               const std::function<void(QByteArrayView, const Sample&)>& f) const
{
    const SensorSet& set = *sets_[size_t(s)];
    const size_t count = set.pyramid.leafCount();
    size_t leaf = std::max(next, set.pyramid.leafAt(fromMs));
    for (const size_t end = std::min(count, leaf + leaves); leaf < end; ++leaf) {
        const Summary& summary = set.pyramid.level(0)[leaf];
        if (summary.firstMs > toMs && summary.lastMs > toMs)
            return count;  // the rest lies later still
        if (summary.lastMs < fromMs)
            continue;
        readLeaf(set, leaf, [&](const Sample& sample, QByteArrayView line) {
            if (sample.ms >= fromMs && sample.ms <= toMs)
                f(line, sample);
        });
    }
    return leaf;
}

void LogIndex::columns(int s, qint64 fromMs, double msPerColumn, int width, std::vector<Column>& out) const
{
    out.assign(size_t(std::max(width, 0)), Column{});
    const SensorSet& set = *sets_[size_t(s)];
    if (set.pyramid.empty() || width <= 0 || !(msPerColumn > 0))
        return;
    const qint64 toMs = fromMs + qint64(std::ceil(msPerColumn * width));
    auto columnOf = [&](qint64 ms) { return qint64(std::floor(double(ms - fromMs) / msPerColumn)); };
    auto addTo = [&](qint64 c, const Summary& node, const Sample* exact) {
        if (c < 0 || c >= width)
            return;
        Column& col = out[size_t(c)];
        const bool fresh = col.records == 0;
        col.records += node.records;
        if (fresh || node.firstMs < col.firstMs)
            col.firstMs = node.firstMs;
        if (fresh || node.lastMs > col.lastMs)
            col.lastMs = node.lastMs;
        for (int k = 0; k < kCurves; ++k) {
            if (node.count[k] == 0)
                continue;
            // A summary's own first and last values are not kept: its middle stands for both.
            const float firstValue = exact ? exact->value[k] : (node.min[k] + node.max[k]) / 2;
            if (col.count[k] == 0) {
                col.min[k] = node.min[k];
                col.max[k] = node.max[k];
                col.first[k] = firstValue;
            } else {
                col.min[k] = std::min(col.min[k], node.min[k]);
                col.max[k] = std::max(col.max[k], node.max[k]);
            }
            col.last[k] = firstValue;
            col.count[k] += node.count[k];
        }
    };
    walkOverlapping(
        set.pyramid, fromMs, toMs,
        [&](int level, const Summary& node) {
            const qint64 c0 = columnOf(node.firstMs), c1 = columnOf(node.lastMs);
            if (c0 == c1) {
                addTo(c0, node, nullptr);
                return true;
            }
            if (level == 0 && double(node.lastMs - node.firstMs) < msPerColumn) {
                addTo(columnOf(node.firstMs + (node.lastMs - node.firstMs) / 2), node, nullptr);
                return true;
            }
            return false;
        },
        [&](size_t leaf) {
            for (const Sample& sample : leafReadings(s, leaf)) {
                Summary one;
                one.add(sample);
                addTo(columnOf(sample.ms), one, &sample);
            }
        });
}

}  // namespace kel::review
