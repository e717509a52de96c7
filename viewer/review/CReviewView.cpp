/*
 * Builds the review pane: a bar with the sensor chooser, the overlay box and the reading progress
 * above a CReviewPlot, and a read-only table below it. ReadSlice fills the LogIndex a slice at a
 * time, driven by a zero-interval timer until the index says nothing is left; a growth timer then
 * calls CheckGrowth, and a file that grew starts the slices again. Each slice that added records,
 * and the last one, repaints the plot, refills the table and emits the status. SetWater reopens
 * the files and keeps a Place that RestoreView applies only once the index has finished. The
 * exports take the plot's selection, or its view, from the index.
 */
#include "viewer/review/CReviewView.h"

#include "csv/ReadingCsv.h"
#include "science/OxygenCompensation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kel::review {
namespace {

// The columns of a CSV row as monitor and export write it without the water.
constexpr int kCsvColumns = 6;

// The fields of a CSV row; a comma in quotes is part of its field.
int csvFieldCount(QByteArrayView row)
{
    // Counts the commas outside quotes, plus one: `a,"b,c",d` gives 3 and an empty row gives 1. A
    // doubled quote inside a quoted field toggles twice and leaves the state as it was.
    int fields = 1;
    bool quoted = false;
    for (const char c : row) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++fields;
    }
    return fields;
}

// Passed to indexSome as the work of one ReadSlice before control goes back to the event loop.
constexpr int kSliceMs = 30;         // reading per slice, between events
constexpr int kGrowthCheckMs = 1000;
constexpr size_t kExportLeaves = 512;  // leaves written between two looks at the events
constexpr int kExportQuietMs = 300;    // an export that takes longer shows its progress
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The compensated oxygen's curve: purple (0x00BBGGRR), on the concentration's range taken in µM.
constexpr GraphColour kCompensatedColour = 0x800080;
// The top of the compensated axis when no concentration curve with a non-zero factor is given;
// otherwise ApplyCurves replaces both ends.
constexpr double kCompensatedAxisMax = 500.0;

QString when(qint64 ms)
{
    // The local time of an instant given in ms since the epoch, as the table and the status text
    // show it.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(kTimeFormat);
}

QString value(double v, int decimals = 3)
{
    // A NaN or infinite value gives an empty cell.
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QString();
}

// The table's columns in header order; kColumns is their count, not a column.
enum TableColumn { kCurve, kAtCursor, kCount, kMinimum, kMaximum, kMean, kStdDev, kFirst, kLast, kColumns };

}  // namespace

// exportQuietMs_ starts at the default delay; SetExportProgressDelay replaces it.
CReviewView::CReviewView(QWidget* parent) : QWidget(parent), exportQuietMs_(kExportQuietMs)
{
    setObjectName(QStringLiteral("reviewView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 3, 6, 0);
    bar->addWidget(new QLabel(QStringLiteral("Sensor:"), this));
    sensors_ = new QComboBox(this);
    sensors_->setObjectName(QStringLiteral("reviewSensor"));
    // Without focus the chooser never takes keys away from the plot; the same holds for the
    // overlay box below.
    sensors_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(sensors_);
    overlay_ = new QCheckBox(QStringLiteral("Overlay the other sensors"), this);
    overlay_->setObjectName(QStringLiteral("reviewOverlay"));
    overlay_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(overlay_);
    bar->addStretch(1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("reviewProgress"));
    // The range 0..1000 lets progress() times 1000 show tenths of a percent.
    progress_->setRange(0, 1000);
    progress_->setFormat(QStringLiteral("Reading the log: %p%"));
    progress_->setMaximumWidth(260);
    bar->addWidget(progress_);
    layout->addLayout(bar);

    plot_ = new CReviewPlot(this);
    layout->addWidget(plot_, 1);

    // kLineValues rows to start with; ApplyCurves adds rows when more curves are given.
    table_ = new QTableWidget(kLineValues, kColumns, this);
    table_->setObjectName(QStringLiteral("reviewTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Curve"), QStringLiteral("At cursor"), QStringLiteral("Count"),
                                       QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Mean"),
                                       QStringLiteral("Std dev"), QStringLiteral("First"), QStringLiteral("Last")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The header plus one default row height per row, plus 4 px. A 25 px header and 5 rows of 30
    // px give 179.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height()
                           + kLineValues * table_->verticalHeader()->defaultSectionSize() + 4);
    // Every cell gets an item now, because UpdateTable and ApplyCurves call setText on item()
    // without checking it.
    for (int r = 0; r < kLineValues; ++r)
        for (int c = 0; c < kColumns; ++c)
            table_->setItem(r, c, new QTableWidgetItem);
    layout->addWidget(table_);

    reader_ = new QTimer(this);
    // A zero interval fires once the event loop is idle, so slices follow one another while events
    // are still served. ReadSlice starts it again after each slice that leaves more.
    reader_->setInterval(0);
    connect(reader_, &QTimer::timeout, this, &CReviewView::ReadSlice);
    growth_ = new QTimer(this);
    growth_->setInterval(kGrowthCheckMs);
    connect(growth_, &QTimer::timeout, this, &CReviewView::CheckGrowth);

    connect(plot_, &CReviewPlot::cursorMoved, this, &CReviewView::UpdateTable);
    connect(plot_, &CReviewPlot::selectionChanged, this, &CReviewView::UpdateTable);
    // A new sensor shows its whole recording and drops a moved view. Toggling the overlay, below,
    // keeps a moved view because DataChanged follows only until the user moves it.
    connect(sensors_, &QComboBox::currentIndexChanged, this, [this] {
        plot_->SetSets(CurrentSet(), overlay_->isChecked());
        plot_->ShowAll();
        UpdateTable();
    });
    connect(overlay_, &QCheckBox::toggled, this, [this](bool on) {
        plot_->SetSets(CurrentSet(), on);
        plot_->DataChanged();
    });
}

CReviewView::~CReviewView() = default;

bool CReviewView::Open(const QStringList& paths)
{
    paths_ = paths;
    // A restore pending from an earlier SetWater is dropped; SetWater sets its own after this call
    // returns.
    restore_.reset();
    reader_->stop();
    growth_->stop();
    // -1 never equals a record count, so the next ReadSlice always repaints.
    shownRecords_ = -1;
    finishedOnce_ = false;
    const bool readable = index_.open(paths);
    // Emptied here; FillSensors adds the sets as the slices find them.
    sensors_->clear();
    plot_->SetIndex(&index_);
    plot_->SetTitle(DocumentName());
    progress_->setValue(0);
    progress_->setVisible(readable);
    if (readable) {
        // The first slice now, so the window opens on a picture.
        ReadSlice();
    }
    UpdateTable();
    return readable;
}

void CReviewView::SetCurves(std::vector<ReviewCurve> curves)
{
    given_ = std::move(curves);
    ApplyCurves();
}

void CReviewView::SetWater(const std::optional<science::WaterConditions>& water)
{
    // When setWater does not ask for a reread, only the curves are rebuilt, adding or dropping the
    // compensated one.
    if (!index_.setWater(water)) {
        ApplyCurves();
        return;
    }
    // The files are read again with the new water; the user's place is kept.
    Place place;
    // Taken before Open, which resets the index and empties the chooser.
    place.set = CurrentSet();
    place.following = plot_->Following();
    place.from = plot_->ViewFrom();
    place.to = plot_->ViewTo();
    place.cursor = plot_->Cursor();
    place.selection = plot_->Selection();
    ApplyCurves();
    const bool told = finishedOnce_;  // the files' problems are not told again
    Open(paths_);
    // finishedOnce_ stays set through the reopening, so readingFinished is not emitted again.
    finishedOnce_ = finishedOnce_ || told;
    restore_ = place;
    // Does nothing yet unless the first slice finished the index; the last ReadSlice calls it
    // again.
    RestoreView();
}

void CReviewView::ApplyCurves()
{
    // The given curves keep their order and rows; the compensated curve, when the water is set, is
    // last.
    std::vector<ReviewCurve> curves = given_;
    if (index_.water()) {
        ReviewCurve c;
        c.quantity = kCompensated;
        c.name = QStringLiteral("Compensated Oxygen");
        c.colour = kCompensatedColour;
        c.unit = QStringLiteral("µmol/kg");
        c.axisMax = kCompensatedAxisMax;
        for (const ReviewCurve& given : given_) {
            // The concentration's axis is taken back to µM by its factor; with several
            // concentration curves the last one wins. An axis of 0..16 with factor 0.032 gives
            // 0..500.
            if (given.quantity == kConcentration && given.factor != 0) {
                c.axisMin = given.axisMin / given.factor;
                c.axisMax = given.axisMax / given.factor;
            }
        }
        curves.push_back(c);
    }
    // Never fewer than kLineValues rows; new rows get their items before any text is set on them.
    const int rows = std::max(kLineValues, int(curves.size()));
    if (table_->rowCount() != rows) {
        const int before = table_->rowCount();
        table_->setRowCount(rows);
        for (int r = before; r < rows; ++r)
            for (int c = 0; c < kColumns; ++c)
                table_->setItem(r, c, new QTableWidgetItem);
        table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height()
                               + rows * table_->verticalHeader()->defaultSectionSize() + 4);
    }
    for (int r = 0; r < int(curves.size()); ++r) {
        table_->item(r, kCurve)->setText(curves[size_t(r)].name + QStringLiteral(" (") + curves[size_t(r)].unit
                                         + QLatin1Char(')'));
        table_->item(r, kCurve)->setForeground(toQColor(curves[size_t(r)].colour));
    }
    plot_->SetCurves(std::move(curves));
    UpdateTable();
}

void CReviewView::RestoreView()
{
    // Only once the index is finished, so SetView and SetSelection act on the whole reread
    // recording.
    if (!restore_ || !index_.finished())
        return;
    const Place place = *restore_;
    restore_.reset();
    // A sensor index past the chooser's end leaves the chooser where it is.
    if (place.set < sensors_->count())
        sensors_->setCurrentIndex(place.set);
    // A followed view needs nothing: DataChanged already shows the whole recording.
    if (!place.following)
        plot_->SetView(place.from, place.to);
    if (place.cursor)
        plot_->SetCursor(*place.cursor);
    if (place.selection)
        plot_->SetSelection(place.selection->first, place.selection->second);
    UpdateTable();
}

int CReviewView::CurrentSet() const
{
    // An empty chooser gives -1, which is read as set 0; callers still check the result against
    // setCount().
    return std::max(0, sensors_->currentIndex());
}

void CReviewView::FillSensors()
{
    // Sets are only appended here, so equal counts mean nothing is new. The blocker keeps addItem
    // from firing currentIndexChanged and resetting the view.
    if (sensors_->count() == index_.setCount())
        return;
    const QSignalBlocker quiet(sensors_);
    for (int s = sensors_->count(); s < index_.setCount(); ++s)
        sensors_->addItem(index_.set(s).name());
    sensors_->setEnabled(index_.setCount() > 1);
    overlay_->setEnabled(index_.setCount() > 1);
}

void CReviewView::ReadSlice()
{
    // indexSome tells whether anything is left to read.
    const bool more = index_.indexSome(kSliceMs);
    FillSensors();
    progress_->setValue(int(index_.progress() * 1000));
    if (more) {
        reader_->start();
    } else {
        reader_->stop();
        progress_->hide();
        growth_->start();
    }
    // Repaints when the slice added records, and always on the last slice, so the final state is
    // shown even when it added none.
    if (index_.records() != shownRecords_ || !more) {
        shownRecords_ = index_.records();
        plot_->DataChanged();
        UpdateTable();
        emit statusChanged(StatusText());
    }
    // Runs after DataChanged, so a restored view is not replaced by following.
    if (!more)
        RestoreView();
    if (!more && !finishedOnce_) {
        finishedOnce_ = true;
        emit readingFinished();
    }
}

void CReviewView::ReadAll()
{
    // Runs the slices back to back, without the event loop; the last one stops the reader timer
    // and starts the growth timer.
    while (!ReadingDone())
        ReadSlice();
}

bool CReviewView::ReadingDone() const
{
    return index_.finished();
}

void CReviewView::CheckGrowth()
{
    // The growth checks stop while the slices run; the last ReadSlice starts them again.
    if (index_.checkGrowth()) {
        growth_->stop();
        if (index_.setCount() < sensors_->count())
            sensors_->clear();  // the files were read again from the start
        ReadSlice();
    }
}

void CReviewView::SetGrowthCheckInterval(int ms)
{
    growth_->setInterval(ms);
}

QString CReviewView::DocumentName() const
{
    const QStringList& ordered = index_.orderedPaths();
    if (ordered.isEmpty())
        return QString();
    const QString first = QFileInfo(ordered.first()).fileName();
    // Three files a, b and c give "a and 2 more".
    return ordered.size() == 1 ? first : QStringLiteral("%1 and %2 more").arg(first).arg(ordered.size() - 1);
}

QString CReviewView::StatusText() const
{
    QStringList parts;
    const int s = CurrentSet();
    // The time range comes from the current sensor's whole pyramid. With no readings yet, "No
    // readings" waits until the reading has finished.
    if (s < index_.setCount() && !index_.set(s).pyramid.empty()) {
        const Summary& whole = index_.set(s).pyramid.whole();
        parts.append(QStringLiteral("%1 to %2, %3 readings")
                         .arg(when(whole.firstMs), when(whole.lastMs), QLocale().toString(qint64(whole.records))));
    } else if (index_.finished()) {
        parts.append(QStringLiteral("No readings"));
    }
    if (!index_.finished())
        parts.append(QStringLiteral("reading the log (%1 %)").arg(int(index_.progress() * 100)));
    if (const qint64 others = index_.otherSensorReadings())
        parts.append(QStringLiteral("%1 readings of sensors beyond the first %2 skipped")
                         .arg(others)
                         .arg(LogIndex::kMaxSensors));
    if (const qint64 bad = index_.malformed())
        parts.append(QStringLiteral("%1 malformed %2 skipped").arg(bad).arg(bad == 1 ? "line" : "lines"));
    parts += index_.problems();
    return parts.join(QStringLiteral("; "));
}

void CReviewView::UpdateTable()
{
    // Only the rows of the plot's curves are filled: the reading nearest the cursor, then the
    // summary of the selection for the current sensor.
    const int s = CurrentSet();
    const bool any = s < index_.setCount();
    std::optional<Sample> atCursor;
    if (any && plot_->Cursor())
        atCursor = index_.readingNear(s, *plot_->Cursor());
    Summary summary;
    const auto selection = plot_->Selection();
    if (any && selection)
        summary = index_.summarise(s, selection->first, selection->second);
    const std::vector<ReviewCurve>& curves = plot_->Graph().Curves();
    for (int r = 0; r < table_->rowCount() && r < int(curves.size()); ++r) {
        const ReviewCurve& curve = curves[size_t(r)];
        const int k = curve.quantity;
        auto set = [&](int column, const QString& text) { table_->item(r, column)->setText(text); };
        set(kAtCursor, atCursor ? value(curve.inUnit(atCursor->value[k])) + QStringLiteral(" at ") + when(atCursor->ms)
                                : QString());
        // Count shows for any selection, even when it is 0; the statistics show only when the
        // curve's quantity has readings in the band.
        const bool stats = selection && summary.count[k] > 0;
        set(kCount, selection ? QString::number(summary.count[k]) : QString());
        set(kMinimum, stats ? value(curve.inUnit(summary.min[k])) : QString());
        set(kMaximum, stats ? value(curve.inUnit(summary.max[k])) : QString());
        set(kMean, stats ? value(summary.mean[k] * curve.factor, 4) : QString());
        set(kStdDev, stats ? value(std::sqrt(summary.variance(k)) * std::abs(curve.factor), 4) : QString());
        set(kFirst, selection && summary.records > 0 ? when(summary.firstMs) : QString());
        set(kLast, selection && summary.records > 0 ? when(summary.lastMs) : QString());
    }
}

bool CReviewView::ExportCsv(const QString& path, QString* error)
{
    const int s = CurrentSet();
    // With no sensor set there is nothing to export, and the file is not opened.
    if (s >= index_.setCount()) {
        *error = QStringLiteral("There are no readings to export.");
        return false;
    }
    const auto selection = plot_->Selection();
    // The selection when there is one, else the span the plot shows.
    const qint64 from = selection ? selection->first : plot_->ViewFrom();
    const qint64 to = selection ? selection->second : plot_->ViewTo();
    // QSaveFile writes to a temporary file and replaces `path` only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    // With the water set, the rows carry the compensated columns as
    // `kelcli export` writes them for the same water; each row is then made
    // from its reading and its sensor, whatever file it came from.
    const std::optional<science::WaterConditions> water = index_.water();
    std::optional<science::OxygenCompensator> compensate;
    if (water)
        compensate.emplace(*water);
    file.write(kel::csv::csvHeader(water.has_value()));
    QByteArray rows;
    std::string madeRow;
    const SensorSet& set = index_.set(s);
    auto take = [&](QByteArrayView line, const Sample& sample) {
        // Index 10 holds 'T' when the line begins with a date and time in "yyyy-MM-dd" then 'T'
        // form.
        const bool csvLine = line.size() > 10 && line[10] == 'T';
        // Only a CSV row of exactly kCsvColumns fields, with no water set, is copied through
        // unchanged.
        if (!compensate && csvLine && csvFieldCount(line) == kCsvColumns) {
            // A CSV row already: as it stands, with its own line end.
            while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
                line.chop(1);
            rows.append(line.data(), line.size());
            rows.append('\n');
        } else if (!compensate && !csvLine) {
            // Any other non-CSV line hands its text from offset 20 on to csvRow, with the sample's
            // time and values.
            rows += kel::csv::csvRow(sample.ms, line.sliced(20),
                                   Reading{sample.value[0], sample.value[1], sample.value[2]});
        } else {
            // Made from the reading and its sensor: with the compensated
            // columns for the water set, or without those an export for
            // another water carried.
            kel::csv::CsvRecord record;
            record.utcMs = sample.ms;
            record.model = set.model;
            record.serial = set.serial;
            record.reading = Reading{sample.value[0], sample.value[1], sample.value[2]};
            if (compensate)
                record.compensated = (*compensate)(record.reading.concentration, record.reading.temperature);
            // The string is reused for each row, cleared before it is filled.
            madeRow.clear();
            kel::csv::appendCsvRow(madeRow, record, compensate.has_value());
            rows.append(madeRow.data(), qsizetype(madeRow.size()));
        }
    };
    // A long selection is written in batches with the events served between
    // them, behind a progress dialog that can cancel it; the files are not
    // read on meanwhile, so the index stands still under the export.
    const bool readerWasActive = reader_->isActive(), growthWasActive = growth_->isActive();
    reader_->stop();
    growth_->stop();
    const size_t leaves = index_.set(s).pyramid.leafCount();
    // Clamped to leafCount, so an instant past the end runs no batches.
    const size_t first = std::min(leaves, index_.set(s).pyramid.leafAt(from));
    std::unique_ptr<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    for (size_t next = first; next < leaves && !cancelled;) {
        // forEachRecord returns the leaf to go on from. Each batch's rows are written and cleared,
        // so the buffer holds one batch at most.
        next = index_.forEachRecord(s, from, to, next, kExportLeaves, take);
        file.write(rows);
        rows.clear();
        // The dialog appears only after exportQuietMs_ has passed with leaves still left. With the
        // default of 300 ms, an export that ends sooner never shows one.
        if (!progress && clock.elapsed() >= exportQuietMs_ && next < leaves) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Exporting the readings..."),
                                                         QStringLiteral("Cancel"), 0, 1000, this);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        if (progress) {
            // Thousandths of the leaves done since `first`: first 100, leaves 1100 and next 600
            // give 500. The max with 1 keeps the divisor above zero.
            progress->setValue(int(1000.0 * double(next - first) / double(std::max<size_t>(1, leaves - first))));
            // Lets the dialog paint and take the Cancel click; being window-modal, it keeps other
            // input from the window meanwhile.
            QCoreApplication::processEvents();
            cancelled = progress->wasCanceled();
        }
    }
    progress.reset();
    if (readerWasActive)
        reader_->start();
    if (growthWasActive)
        growth_->start();
    if (cancelled) {
        // After cancelWriting, commit discards the temporary file and leaves any file at `path` as
        // it was.
        file.cancelWriting();
        file.commit();
        *error = QStringLiteral("The export was cancelled; \"%1\" was not written.").arg(path);
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool CReviewView::PrintTo(QPagedPaintDevice* device)
{
    QPainter painter;
    if (!device || !painter.begin(device))
        return false;
    // Drawn over the device's full width and height in its own units.
    plot_->Render(painter, QRect(0, 0, device->width(), device->height()), true);
    return painter.end();
}

bool CReviewView::ExportPicture(const QString& path, QString* error)
{
    // The suffix is compared without regard to case; any other name is written as PNG whatever its
    // suffix.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(path);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(DocumentName());
        if (!PrintTo(&pdf)) {
            *error = QStringLiteral("Cannot write \"%1\".").arg(path);
            return false;
        }
        return true;
    }
    // The size of the plot widget in pixels.
    QImage image(plot_->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    plot_->Render(painter, image.rect(), false);
    // Ends the painting before the image is saved.
    painter.end();
    if (!image.save(path, "PNG")) {
        *error = QStringLiteral("Cannot write \"%1\".").arg(path);
        return false;
    }
    return true;
}

}  // namespace kel::review
