#pragma once
// The summaries of one sensor's readings at every zoom level. Level 0 has one
// summary per leaf of up to leafRecords() readings in file order (a leaf never
// spans two files, so its readings are one stretch of one file); each level
// above sums kFanOut summaries of the one below, up to a single one. A leaf
// also keeps where its first reading stands, so the readings themselves are
// read again from the file when the view needs them. A month at one reading
// a second is some 80,000 leaves of 32, a year half a million leaves of 64
// (some 85 MB for all levels); a longer recording gets longer leaves still, so
// the memory stays bounded.

#include "viewer/review/Summary.h"

#include <vector>

namespace kel::review {

class SummaryPyramid {
public:
    static constexpr quint32 kLeafRecords = 32;  // the usual, shortest leaf
    static constexpr int kFanOut = 8;

    // Where a leaf starts: the file (its place in reading order) and the byte offset.
    struct Position {
        int file = 0;
        qint64 offset = 0;
    };

    explicit SummaryPyramid(quint32 leafRecords = kLeafRecords) : leafRecords_(leafRecords) {}
    quint32 leafRecords() const { return leafRecords_; }

    // Appends one reading of `file`, its line starting at `offset`.
    void append(const Sample& sample, int file, qint64 offset);
    // Makes room for `more` readings beyond those held, so a long log does
    // not leave the leaves' storage up to twice the size it needs.
    void reserve(qint64 more);
    // Brings the levels above the leaves up to date; to be called after appending.
    void settle();
    // Drops the last leaf (its readings are read again); returns where it started.
    Position dropLastLeaf();

    int levelCount() const { return int(levels_.size()); }
    // Level 0 are the leaves.
    const std::vector<Summary>& level(int l) const { return levels_[size_t(l)]; }
    const Summary& whole() const { return levels_.back().front(); }
    bool empty() const { return levels_.empty() || levels_[0].empty(); }
    qint64 records() const { return records_; }
    Position leafPosition(size_t leaf) const { return positions_[leaf]; }
    size_t leafCount() const { return levels_.empty() ? 0 : levels_[0].size(); }
    // The first leaf whose last instant is at or after `ms` (leafCount() when none).
    size_t leafAt(qint64 ms) const;

    size_t bytes() const;

private:
    std::vector<std::vector<Summary>> levels_;
    std::vector<Position> positions_;
    quint32 leafRecords_;
    size_t dirtyFrom_ = 0;  // the first leaf whose parents are out of date
    qint64 records_ = 0;
};

}  // namespace kel::review
