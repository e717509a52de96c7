/*
 * Builds the summary pyramid step by step. append() adds a reading to the last leaf or opens a new
 * one, and lowers dirtyFrom_ to the first leaf it changed. settle() then sums again only the
 * parents from that leaf on, level by level, until one summary is left. dropLastLeaf() takes off
 * the newest leaf and cuts the levels above, and settle() must follow before level() or whole() is
 * read.
 */
#include "viewer/review/SummaryPyramid.h"

#include <algorithm>

namespace kel::review {

void SummaryPyramid::append(const Sample& sample, int file, qint64 offset)
{
    if (levels_.empty())
        levels_.emplace_back();
    std::vector<Summary>& leaves = levels_[0];
    // A new leaf starts when there is none, when the last is full, or when the reading comes from
    // another file, so one position holds for all of a leaf's readings.
    if (leaves.empty() || leaves.back().records >= leafRecords_ || positions_.back().file != file) {
        dirtyFrom_ = std::min(dirtyFrom_, leaves.size());
        leaves.emplace_back();
        positions_.push_back({file, offset});
    } else {
        dirtyFrom_ = std::min(dirtyFrom_, leaves.size() - 1);
    }
    leaves.back().add(sample);
    ++records_;
}

void SummaryPyramid::reserve(qint64 more)
{
    if (levels_.empty())
        levels_.emplace_back();
    // With 100 leaves, more 1000 and 32-record leaves, this gives 100 + 31 + 1 = 132 leaves.
    const size_t leaves = levels_[0].size() + size_t(more / leafRecords_) + 1;
    if (leaves <= levels_[0].capacity())
        return;
    levels_[0].reserve(leaves);
    positions_.reserve(leaves);
}

void SummaryPyramid::settle()
{
    if (levels_.empty() || dirtyFrom_ >= levels_[0].size()) {
        dirtyFrom_ = levels_.empty() ? 0 : levels_[0].size();
        return;
    }
    size_t from = dirtyFrom_;
    // The loop always runs for level 1, so even a single leaf gets a parent.
    for (size_t l = 1; levels_[l - 1].size() > 1 || l == 1; ++l) {
        if (levels_.size() <= l)
            levels_.emplace_back();
        const std::vector<Summary>& below = levels_[l - 1];
        std::vector<Summary>& here = levels_[l];
        // The first stale parent is the stale child's index over kFanOut: leaf 17 gives 2 at level
        // 1 and 0 at level 2.
        from /= kFanOut;
        const size_t count = (below.size() + kFanOut - 1) / kFanOut;
        here.resize(count);
        for (size_t i = from; i < count; ++i) {
            Summary s;
            const size_t end = std::min(below.size(), (i + 1) * kFanOut);
            for (size_t j = i * kFanOut; j < end; ++j)
                s.merge(below[j]);
            here[i] = s;
        }
        if (here.size() == 1) {
            // Drops any levels left over from a taller pyramid.
            levels_.resize(l + 1);
            break;
        }
    }
    dirtyFrom_ = levels_[0].size();
}

SummaryPyramid::Position SummaryPyramid::dropLastLeaf()
{
    const Position p = positions_.back();
    records_ -= levels_[0].back().records;
    levels_[0].pop_back();
    positions_.pop_back();
    dirtyFrom_ = std::min(dirtyFrom_, levels_[0].size());
    if (levels_[0].empty()) {
        levels_.clear();
        dirtyFrom_ = 0;
        return p;
    }
    // The parents are summed again from the leaves by settle(); a level
    // that is now too long is cut first.
    for (size_t l = 1; l < levels_.size(); ++l)
        levels_[l].resize((levels_[l - 1].size() + kFanOut - 1) / kFanOut);
    // Pops the top levels that sit above a level already down to one summary.
    while (levels_.size() > 1 && levels_[levels_.size() - 2].size() <= 1)
        levels_.pop_back();
    return p;
}

size_t SummaryPyramid::leafAt(qint64 ms) const
{
    if (levels_.empty())
        return 0;
    const std::vector<Summary>& leaves = levels_[0];
    // This relies on lastMs rising along the leaves.
    return size_t(std::partition_point(leaves.begin(), leaves.end(), [ms](const Summary& s) { return s.lastMs < ms; })
                  - leaves.begin());
}

size_t SummaryPyramid::bytes() const
{
    // Capacity, not size, is counted, so reserved room is included.
    size_t n = positions_.capacity() * sizeof(Position);
    for (const auto& l : levels_)
        n += l.capacity() * sizeof(Summary);
    return n;
}

}  // namespace kel::review
