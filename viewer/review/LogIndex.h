#pragma once
// The index of a recording: one or more .kel logs or CSV files, read from
// memory-mapped files into one summary pyramid per sensor (model and serial
// number as the lines give them). Files of one sensor are joined in time
// order; lines that are no record are counted and skipped. Only the
// summaries stay in memory: readings are read again from the mapped files
// when a view or a statistic needs them one by one, so the memory used stays
// bounded (about 90 MB for a year at one reading a second) however long the
// recording.
//
// Reading is done in slices (indexSome) so a window can show the part read so
// far and stay responsive; a file that grows while open (today's day file) is
// read on from where it ended (checkGrowth).

#include "viewer/review/MappedFile.h"
#include "viewer/review/OxygenPerKilogram.h"
#include "viewer/review/RecordLine.h"
#include "viewer/review/SummaryPyramid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kel::review {

// The readings of one sensor.
struct SensorSet {
    QByteArray model;   // empty for lines that do not name their sensor
    QByteArray serial;
    explicit SensorSet(quint32 leafRecords) : pyramid(leafRecords) {}
    SummaryPyramid pyramid;
    qint64 intervalMs = 0;  // the usual step between readings, once known
    // Two readings further apart than this are drawn with a gap between them.
    qint64 gapMs() const { return intervalMs > 0 ? intervalMs * 5 / 2 + 500 : 3000; }
    QString name() const;

    // Internal: where the last reading taken stands, and the steps seen so far.
    SummaryPyramid::Position end{-1, 0};
    std::vector<qint64> steps;
    qint64 lastMs = LocalClock::kNone;
};

// Per column of a drawing: what the readings falling in it come to.
struct Column {
    quint32 records = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    quint32 count[kCurves] = {};
    float min[kCurves] = {};
    float max[kCurves] = {};
    float first[kCurves] = {};  // the value where the column's line starts
    float last[kCurves] = {};   // and where it ends
};

class LogIndex {
public:
    struct FileState {
        QString path;
        QString error;  // why it cannot be read; empty when it can
        qint64 lines = 0;
        qint64 records = 0;
        qint64 malformed = 0;
    };

    LogIndex();
    ~LogIndex();

    // Opens the files and puts them in time order (of their first record);
    // reads nothing else yet. False when none can be read.
    bool open(const QStringList& paths);
    // Reads on for about `budgetMs` milliseconds; true while there is more.
    bool indexSome(int budgetMs);
    void indexAll();
    bool finished() const;
    // Bytes read of all there is, 0..1.
    double progress() const;
    // The water the oxygen is compensated for (the readings' kCompensated
    // value); nothing leaves it NaN. A change once files are open reads them
    // again from the start, as open() does; true then.
    bool setWater(const std::optional<science::WaterConditions>& water);
    std::optional<science::WaterConditions> water() const;

    // Looks whether a file grew or was replaced; true when there is more to
    // read (indexSome reads it).
    bool checkGrowth();

    const std::vector<FileState>& files() const { return files_; }
    // The files in the order they are read (by their first reading).
    const QStringList& orderedPaths() const { return ordered_; }
    qint64 malformed() const;
    qint64 records() const;
    // Readings of sensors beyond the kMaxSensors first ones, skipped.
    qint64 otherSensorReadings() const { return otherSensors_; }
    static constexpr int kMaxSensors = 64;
    // Messages for the files that could not be read or hold no reading.
    QStringList problems() const;

    int setCount() const { return int(sets_.size()); }
    const SensorSet& set(int i) const { return *sets_[size_t(i)]; }
    // The bytes the index keeps in memory.
    size_t bytes() const;

    // The readings of set `s` from `fromMs` to `toMs`, read from the files,
    // with the one before and the one after when there are (to draw the line
    // to the edges); leaves beyond `maxLeaves` are not read.
    std::vector<Sample> readings(int s, qint64 fromMs, qint64 toMs, size_t maxLeaves = 4096) const;
    // The reading nearest to `ms`.
    std::optional<Sample> readingNear(int s, qint64 ms) const;
    // What the readings from `fromMs` to `toMs` come to, exactly.
    Summary summarise(int s, qint64 fromMs, qint64 toMs) const;
    // Hands f(line, reading) the records of set `s` from `fromMs` to `toMs`
    // in file order, reading at most `leaves` leaves from leaf `next` (0 to
    // start); returns the leaf to go on from, leafCount() when done.
    size_t forEachRecord(int s, qint64 fromMs, qint64 toMs, size_t next, size_t leaves,
                         const std::function<void(QByteArrayView, const Sample&)>& f) const;
    // `width` columns from `fromMs`, each `msPerColumn` wide, from the
    // summaries where they are fine enough and from the readings where not.
    // A leaf shorter than a column counts whole in the column that holds its
    // middle (a line drawn through the column's edge is not worth reading
    // its readings again); a drawing at one reading per column or less is exact.
    void columns(int s, qint64 fromMs, double msPerColumn, int width, std::vector<Column>& out) const;

    struct Line;

private:
    struct File;
    void reset();
    void scan(File& file, int order, qint64 until);
    void take(File& file, int order, Line& line);
    SensorSet* setFor(QByteArrayView model, QByteArrayView serial);
    void addRecord(SensorSet& set, const Sample& sample, int order, qint64 offset, qint64 end);
    template <class F>
    void readLeaf(const SensorSet& set, size_t leaf, F&& take) const;
    // The readings of a leaf, read once and kept while the view needs them
    // (the last leaf of a set, which may still grow, is read every time).
    const std::vector<Sample>& leafReadings(int s, size_t leaf) const;

    std::vector<FileState> files_;
    std::vector<std::unique_ptr<File>> scanOrder_;
    QStringList ordered_;
    QStringList paths_;
    std::vector<std::unique_ptr<SensorSet>> sets_;
    int lastSet_ = -1;
    quint32 leafRecords_ = SummaryPyramid::kLeafRecords;
    qint64 otherSensors_ = 0;
    size_t current_ = 0;  // the file being read, in scan order
    mutable RecordLine again_;  // reads readings again for the views
    mutable std::optional<OxygenPerKilogram> perKilogram_;  // while the water is set
    mutable std::unordered_map<quint64, std::vector<Sample>> leafCache_;
    mutable std::vector<Sample> uncached_;
    std::vector<Line> restLines_;  // the part of a stride read by the worker
};

}  // namespace kel::review
