// The log index's lookups: readings, summaries and columns of a time span,
// taken from the summaries where they suffice and read again from the mapped
// file where the view needs single readings.
#include "viewer/review/LogIndex.h"
#include "viewer/review/LogIndexFile.h"

#include <algorithm>
#include <cmath>

namespace kel::review {
namespace {

// Leaves whose readings are kept for the views: some 10 MB, several screens
// of single readings.
constexpr size_t kCachedLeaves = 16384;

// Walks the pyramid from its top over the nodes that overlap [fromMs,
// toMs]. `whole(level, node)` takes a node as it is and says so (true), or
// leaves it to be opened: into its children, or for a leaf into `leaf(index)`,
// which reads its single readings.
template <class Whole, class Leaf>
void walkOverlapping(const SummaryPyramid& pyramid, qint64 fromMs, qint64 toMs, Whole whole, Leaf leaf)
{
    auto visit = [&](auto&& self, int level, size_t i) -> void {
        const Summary& node = pyramid.level(level)[i];
        // A node is skipped when it is empty or lies wholly outside the span; both ends count as
        // inside, so a node ending exactly at fromMs is still visited.
        if (node.empty() || node.lastMs < fromMs || node.firstMs > toMs)
            return;
        if (whole(level, node))
            return;
        if (level == 0) {
            leaf(i);
            return;
        }
        // The children of node i are i * kFanOut up to (i + 1) * kFanOut - 1 on the level below.
        // The range is clipped to that level's size, because the last node of a level may have
        // fewer children.
        const size_t end = std::min(pyramid.level(level - 1).size(), (i + 1) * SummaryPyramid::kFanOut);
        for (size_t j = i * SummaryPyramid::kFanOut; j < end; ++j)
            self(self, level - 1, j);
    };
    // Every node of the top level is visited, so the walk works whether or not the top level has a
    // single node.
    const int top = pyramid.levelCount() - 1;
    for (size_t i = 0; i < pyramid.level(top).size(); ++i)
        visit(visit, top, i);
}

}  // namespace

template <class F>
void LogIndex::readLeaf(const SensorSet& set, size_t leaf, F&& take) const
{
    const Summary& summary = set.pyramid.level(0)[leaf];
    const SummaryPyramid::Position pos = set.pyramid.leafPosition(leaf);
    const File& file = *scanOrder_[size_t(pos.file)];
    const char* const p = file.map.data();
    // Only bytes already scanned are read, so a growing file's unread or half-written tail is
    // never taken into a leaf.
    const qint64 size = std::min(file.map.size(), file.scanned);
    RecordLine& reader = again_;
    // The reader starts from the leaf's first instant, so a stamp in a repeated hour resolves to
    // the same instant as during indexing.
    reader.setPrevious(summary.firstMs);
    quint32 found = 0;
    Sample sample;
    QByteArrayView model, serial;
    // A leaf's lines may be interleaved with other sensors' lines. The loop therefore counts
    // matching records and stops once it has the leaf's count, instead of reading to a known end
    // offset.
    for (qint64 at = pos.offset; at < size && found < summary.records;) {
        const void* lf = std::memchr(p + at, '\n', size_t(size - at));
        const qint64 end = lf ? static_cast<const char*>(lf) - p + 1 : size;
        if (reader.read(QByteArrayView(p + at, end - at), sample, model, serial) == RecordLine::Record
            && sameBytes(model, set.model) && sameBytes(serial, set.serial)) {
            ++found;
            // The compensated value is recomputed as take() did, so single readings agree with the
            // summaries built from them.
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
    // The last leaf may still grow, so it is read into uncached_ every time; the reference it
    // returns is overwritten by the next call for a last leaf.
    const bool last = leaf + 1 >= set.pyramid.leafCount();
    // The set index goes above bit 40 and the leaf index below it.
    const quint64 key = (quint64(s) << 40) | leaf;
    if (!last) {
        if (const auto found = leafCache_.find(key); found != leafCache_.end())
            return found->second;
        // The cache is emptied whole when full, so a reference from an earlier call lasts only
        // until a call that reads a new leaf.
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
    // Starts one leaf early, so the reading just before fromMs can be found even when fromMs falls
    // in a leaf's first reading.
    if (first > 0)
        --first;
    // The cap is inclusive: with first = 5 and maxLeaves = 2, leaves 5 to 7 are read.
    last = std::min(last, first + maxLeaves);
    std::optional<Sample> before;
    bool after = false;
    for (size_t leaf = first; leaf <= last && !after; ++leaf) {
        for (const Sample& sample : leafReadings(s, leaf)) {
            if (sample.ms < fromMs) {
                // Keeps only the latest reading before fromMs; it is put in front of the first
                // reading inside the span.
                before = sample;
                continue;
            }
            if (before) {
                out.push_back(*before);
                before.reset();
            }
            out.push_back(sample);
            // The first reading past toMs is kept as the one after and ends both loops.
            after = sample.ms > toMs;
            if (after)
                break;
        }
    }
    // When nothing lies at or after fromMs, the last reading before it is still returned.
    if (before && out.empty())
        out.push_back(*before);
    return out;
}

std::optional<Sample> LogIndex::readingNear(int s, qint64 ms) const
{
    std::optional<Sample> best;
    // The span [ms, ms] gives the reading at ms, or the ones on each side of it. The strict
    // comparison keeps the earlier of two at equal distance.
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
            // Nodes wholly inside the span are merged as they are; nodes that only overlap are
            // opened, down to single readings for leaves.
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
    // Resumes at `next`, but never before the leaf holding fromMs.
    size_t leaf = std::max(next, set.pyramid.leafAt(fromMs));
    for (const size_t end = std::min(count, leaf + leaves); leaf < end; ++leaf) {
        const Summary& summary = set.pyramid.level(0)[leaf];
        // A leaf lying wholly after toMs ends the walk, and count is returned to say it is done.
        if (summary.firstMs > toMs && summary.lastMs > toMs)
            return count;  // the rest lies later still
        if (summary.lastMs < fromMs)
            continue;
        readLeaf(set, leaf, [&](const Sample& sample, QByteArrayView line) {
            if (sample.ms >= fromMs && sample.ms <= toMs)
                f(line, sample);
        });
    }
    // The leaf the budget stopped at, to be passed back as `next`.
    return leaf;
}

void LogIndex::columns(int s, qint64 fromMs, double msPerColumn, int width, std::vector<Column>& out) const
{
    // `out` always holds `width` cleared columns, even when nothing is drawn.
    out.assign(size_t(std::max(width, 0)), Column{});
    const SensorSet& set = *sets_[size_t(s)];
    if (set.pyramid.empty() || width <= 0 || !(msPerColumn > 0))
        return;
    // Rounded up, so the last column is covered whole: 2.5 ms per column times 3 columns gives
    // toMs = fromMs + 8.
    const qint64 toMs = fromMs + qint64(std::ceil(msPerColumn * width));
    // floor makes instants before fromMs negative columns, which addTo drops.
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
            // The first node that has a value for a curve sets min, max and first. Each later node
            // overwrites last, so this relies on the walk visiting nodes in time order.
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
            // A node that falls in one column is counted there whole, with no need to open it.
            if (c0 == c1) {
                addTo(c0, node, nullptr);
                return true;
            }
            if (level == 0 && double(node.lastMs - node.firstMs) < msPerColumn) {
                // With fromMs = 0 and 1000 ms per column, a leaf from 900 to 1500 goes whole to
                // column 1, the column of its middle at 1200.
                addTo(columnOf(node.firstMs + (node.lastMs - node.firstMs) / 2), node, nullptr);
                return true;
            }
            return false;
        },
        [&](size_t leaf) {
            // Otherwise each reading becomes a one-reading summary, with its exact values as first
            // and last.
            for (const Sample& sample : leafReadings(s, leaf)) {
                Summary one;
                one.add(sample);
                addTo(columnOf(sample.ms), one, &sample);
            }
        });
}

}  // namespace kel::review
