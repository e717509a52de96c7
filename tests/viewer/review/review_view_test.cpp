// The review view as a user works it, offscreen: a log opened and drawn in
// the curves' colours, zoomed with keys and the wheel, panned by dragging,
// a band selected with Shift and its statistics in the table, the cursor's
// values, exports as CSV, PNG and PDF, and a log that grows while shown.
#include "viewer/review/CReviewView.h"

#include "tests/support/QtTestSupport.h"
#include "tests/viewer/review/ReviewTestLogs.h"
#include "csv/ReadingCsv.h"
#include "science/OxygenCompensation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace reviewtest;
using kel::review::CReviewPlot;
using kel::review::CReviewView;
using kel::review::ReviewCurve;

namespace {

const qint64 kStart = QDateTime(QDate(2026, 7, 1), QTime(21, 0), Qt::UTC).toMSecsSinceEpoch();

std::vector<ReviewCurve> liveCurves()
{
    return {{0, QStringLiteral("Oxygen Concentration"), 0x0000FF, QStringLiteral("µM"), 0, 300, 1.0, true},
            {1, QStringLiteral("Oxygen Saturation"), 0x00FF00, QStringLiteral("%"), 0, 300, 1.0, true},
            {2, QStringLiteral("Temperature"), 0xFF0000, QStringLiteral("°C"), 0, 30, 1.0, true}};
}

void key(QWidget* w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(w, &press);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(w, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(w, &release);
}

// Pixels of a colour inside the plot.
int pixelsOf(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

class ReviewViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        readings_ = wanderingReadings(kStart, 20000, 3);
        QByteArray log = kelLog(readings_);
        log.insert(log.indexOf('\n', 1000) + 1, "not a record\r\n");
        path_ = dir_.filePath("ship.kel");
        ASSERT_TRUE(writeFile(path_, log));
        view_.resize(1000, 700);
        view_.SetCurves(liveCurves());
        ASSERT_TRUE(view_.Open({path_}));
        view_.ReadAll();
        view_.show();
        plot_ = view_.Plot();
    }
    QString cell(int row, int column) const { return view_.Table()->item(row, column)->text(); }

    QTemporaryDir dir_;
    QString path_;
    std::vector<Sample> readings_;
    CReviewView view_;
    CReviewPlot* plot_ = nullptr;
};

}  // namespace

TEST_F(ReviewViewTest, OpensOnTheWholeRecordingInTheLiveColours)
{
    EXPECT_EQ(view_.DocumentName(), "ship.kel");
    const QString status = view_.StatusText();
    const QString first = QDateTime::fromMSecsSinceEpoch(readings_.front().ms).toString("yyyy-MM-dd HH:mm:ss");
    const QString last = QDateTime::fromMSecsSinceEpoch(readings_.back().ms).toString("yyyy-MM-dd HH:mm:ss");
    EXPECT_TRUE(status.startsWith(first + " to " + last + ", ")) << status.toStdString();
    EXPECT_TRUE(status.contains(QLocale().toString(20000) + " readings")) << status.toStdString();
    EXPECT_TRUE(status.contains("1 malformed line skipped")) << status.toStdString();
    EXPECT_FALSE(view_.Progress()->isVisible());

    ASSERT_TRUE(plot_->Extent());
    EXPECT_LE(plot_->ViewFrom(), readings_.front().ms);
    EXPECT_GE(plot_->ViewTo(), readings_.back().ms);
    const QImage picture = plot_->grab().toImage();
    EXPECT_GT(pixelsOf(picture, qRgb(0xFF, 0, 0)), 500);  // concentration, 0x00BBGGRR = 0x0000FF
    EXPECT_GT(pixelsOf(picture, qRgb(0, 0xFF, 0)), 500);
    EXPECT_GT(pixelsOf(picture, qRgb(0, 0, 0xFF)), 500);
}

TEST_F(ReviewViewTest, KeysAndTheWheelZoomAndPan)
{
    const qint64 whole = plot_->ViewTo() - plot_->ViewFrom();
    key(plot_, Qt::Key_Plus);
    EXPECT_NEAR(double(plot_->ViewTo() - plot_->ViewFrom()), whole / 2.0, 2.0);
    key(plot_, Qt::Key_Plus);
    const qint64 quarter = plot_->ViewTo() - plot_->ViewFrom();
    const qint64 before = plot_->ViewFrom();
    key(plot_, Qt::Key_Right);
    EXPECT_NEAR(double(plot_->ViewFrom() - before), quarter / 10.0, 2.0);
    key(plot_, Qt::Key_Home);
    EXPECT_LE(plot_->ViewFrom(), readings_.front().ms);
    EXPECT_GT(plot_->ViewTo(), readings_.front().ms + quarter / 2);
    key(plot_, Qt::Key_End);
    EXPECT_GE(plot_->ViewTo(), readings_.back().ms);
    EXPECT_LT(plot_->ViewFrom(), readings_.back().ms - quarter / 2);
    key(plot_, Qt::Key_Minus);
    EXPECT_NEAR(double(plot_->ViewTo() - plot_->ViewFrom()), quarter * 2.0, 2.0);
    key(plot_, Qt::Key_0);
    EXPECT_EQ(plot_->ViewTo() - plot_->ViewFrom(), whole);

    // The wheel keeps the instant under the pointer where it is, down to single readings.
    const QPoint at(plot_->width() / 3, plot_->height() / 2);
    const qint64 under = plot_->MsAtX(at.x());
    for (int i = 0; i < 60; ++i) {
        QWheelEvent wheel(at, plot_->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot_, &wheel);
    }
    EXPECT_EQ(plot_->ViewTo() - plot_->ViewFrom(), 1000);  // the narrowest view
    EXPECT_NEAR(double(plot_->MsAtX(at.x())), double(under), 2.0);
    EXPECT_FALSE(plot_->grab().toImage().isNull());
}

TEST_F(ReviewViewTest, DraggingPansShiftDraggingSelectsAndTheTableGivesItsStatistics)
{
    key(plot_, Qt::Key_Plus);
    const qint64 from = plot_->ViewFrom(), span = plot_->ViewTo() - from;
    const int width = plot_->Graph().PlotRect().width();
    drag(plot_, QPoint(500, 200), QPoint(400, 200), Qt::NoModifier);
    EXPECT_NEAR(double(plot_->ViewFrom() - from), 100.0 * span / width, span / double(width));

    drag(plot_, QPoint(300, 200), QPoint(600, 200), Qt::ShiftModifier);
    ASSERT_TRUE(plot_->Selection());
    const auto [a, b] = *plot_->Selection();
    EXPECT_NEAR(double(a), double(plot_->MsAtX(300)), 1.0);
    EXPECT_NEAR(double(b), double(plot_->MsAtX(600)), 1.0);
    kel::review::Summary want;
    for (const Sample& r : readings_)
        if (r.ms >= a && r.ms <= b)
            want.add(r);
    ASSERT_GT(want.records, 100u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cell(k, 2), QString::number(want.count[k]));
        EXPECT_EQ(cell(k, 3), QString::number(double(want.min[k]), 'f', 3));
        EXPECT_EQ(cell(k, 4), QString::number(double(want.max[k]), 'f', 3));
        EXPECT_EQ(cell(k, 5), QString::number(want.mean[k], 'f', 4));
        EXPECT_EQ(cell(k, 6), QString::number(std::sqrt(want.variance(k)), 'f', 4));
        EXPECT_EQ(cell(k, 7), QDateTime::fromMSecsSinceEpoch(want.firstMs).toString("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(cell(k, 8), QDateTime::fromMSecsSinceEpoch(want.lastMs).toString("yyyy-MM-dd HH:mm:ss"));
    }
    key(plot_, Qt::Key_Escape);
    EXPECT_FALSE(plot_->Selection());
    EXPECT_TRUE(cell(0, 2).isEmpty());

    // A click puts the cursor; the table gives the nearest reading there.
    const Sample& r = readings_[12345];
    plot_->SetView(r.ms - 60000, r.ms + 60000);
    const int x = plot_->Graph().XOf(r.ms);
    drag(plot_, QPoint(x, 100), QPoint(x, 100), Qt::NoModifier);
    ASSERT_TRUE(plot_->Cursor());
    const QString time = QDateTime::fromMSecsSinceEpoch(r.ms).toString("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(cell(2, 1), std::isnan(r.value[2]) ? QString(" at " + time)
                                                 : QString::number(double(r.value[2]), 'f', 3) + " at " + time);
}

TEST_F(ReviewViewTest, ExportsTheSelectionAsCsvAndWhatIsShownAsAPicture)
{
    const qint64 a = readings_[500].ms, b = readings_[1500].ms;
    plot_->SetSelection(a, b);
    QString error;
    ASSERT_TRUE(view_.ExportCsv(dir_.filePath("part.csv"), &error)) << error.toStdString();
    QFile csv(dir_.filePath("part.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 1001 + 1);  // header, rows, the empty rest after the last line end
    EXPECT_EQ(lines[0] + '\n', QByteArray(kel::csv::kCsvHeader));
    // The rows `kelcli export` writes for the same records.
    for (const size_t i : {size_t(500), size_t(1500)}) {
        const Sample& r = readings_[i];
        EXPECT_EQ(lines[qsizetype(i) - 499] + '\n',
                  kel::csv::csvRow(r.ms, kelRecord(r).sliced(20), Reading{r.value[0], r.value[1], r.value[2]}));
    }

    // The CSV reads back as the same readings.
    CReviewView again;
    ASSERT_TRUE(again.Open({dir_.filePath("part.csv")}));
    again.ReadAll();
    EXPECT_EQ(again.Index().records(), 1001);
    EXPECT_EQ(again.Index().malformed(), 0);

    ASSERT_TRUE(view_.ExportPicture(dir_.filePath("shown.png"), &error)) << error.toStdString();
    const QImage png(dir_.filePath("shown.png"));
    EXPECT_EQ(png.size(), plot_->size());
    EXPECT_GT(pixelsOf(png, qRgb(0xFF, 0, 0)), 100);
    ASSERT_TRUE(view_.ExportPicture(dir_.filePath("shown.pdf"), &error)) << error.toStdString();
    QFile pdf(dir_.filePath("shown.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_FALSE(view_.ExportPicture(dir_.filePath("no/such/folder/x.png"), &error));
    EXPECT_FALSE(view_.ExportCsv(dir_.filePath("no/such/folder/x.csv"), &error));
}

TEST_F(ReviewViewTest, CancellingALongCsvExportWritesNothingAndSaysSo)
{
    // The progress shows at once; its Cancel is pressed as soon as it is up.
    view_.SetExportProgressDelay(0);
    bool pressed = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QProgressDialog* progress : view_.findChildren<QProgressDialog*>()) {
            if (!progress->isVisible() || pressed)
                continue;
            const QList<QPushButton*> buttons = progress->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), "Cancel");
            buttons[0]->click();
            pressed = true;
        }
    });
    presser.start(0);
    const QString fresh = dir_.filePath("fresh.csv"), kept = dir_.filePath("kept.csv");
    ASSERT_TRUE(writeFile(kept, "an earlier export\n"));
    for (const QString& path : {fresh, kept}) {
        SCOPED_TRACE(path.toStdString());
        pressed = false;
        QString error;
        EXPECT_FALSE(view_.ExportCsv(path, &error));  // the whole log, more than one batch
        ASSERT_TRUE(pressed);
        EXPECT_EQ(error, QString("The export was cancelled; \"%1\" was not written.").arg(path));
    }
    presser.stop();
    // Nothing of the cancelled exports is left: no file, no half-written
    // temporary one, the earlier file as it was.
    EXPECT_FALSE(QFile::exists(fresh));
    QFile earlier(kept);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "an earlier export\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << QDir(dir_.path()).entryList().join(' ').toStdString();
    EXPECT_TRUE(view_.findChildren<QProgressDialog*>().isEmpty());

    // Not cancelled, the same export is written whole: every record.
    QString error;
    ASSERT_TRUE(view_.ExportCsv(fresh, &error)) << error.toStdString();
    QFile csv(fresh);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray all = csv.readAll();
    EXPECT_TRUE(all.endsWith('\n'));
    EXPECT_EQ(all.count('\n'), 1 + qsizetype(readings_.size()));
}

namespace {

// µmol/kg of a reading as the science library gives it, kept as a float like
// every value of the review, as the table writes it.
QString perKilogramText(const Sample& r, const kel::science::WaterConditions& water)
{
    const float v = float(kel::science::compensate(r.value[0], r.value[2], water).perKilogram);
    return std::isfinite(v) ? QString::number(double(v), 'f', 3) : QString();
}

}  // namespace

TEST_F(ReviewViewTest, WithTheWaterSetTheCompensatedOxygenIsACurveOfItsOwn)
{
    auto texts = [&] {
        QStringList all;
        for (int r = 0; r < view_.Table()->rowCount(); ++r)
            for (int c = 0; c < view_.Table()->columnCount(); ++c)
                all.append(cell(r, c));
        return all;
    };
    auto picture = [&] {
        QApplication::processEvents();  // the table's new height laid out
        return plot_->grab().toImage();
    };
    // Temperatures of water (the fixture's wander far beyond what the
    // formulas take, which gives no compensated value).
    for (Sample& r : readings_)
        if (!std::isnan(r.value[2]))
            r.value[2] = std::round((2.0f + std::fmod(std::abs(r.value[2]), 28.0f)) * 100) / 100;
    ASSERT_TRUE(writeFile(path_, kelLog(readings_)));
    ASSERT_TRUE(view_.Open({path_}));
    view_.ReadAll();
    const QRgb purple = qRgb(0x80, 0, 0x80);
    key(plot_, Qt::Key_Plus);
    key(plot_, Qt::Key_Right);
    const qint64 from = plot_->ViewFrom(), to = plot_->ViewTo();
    plot_->SetCursor(readings_[4321].ms);
    plot_->SetSelection(readings_[3000].ms, readings_[7000].ms);
    const QImage unset = picture();
    const QStringList unsetTexts = texts();
    ASSERT_EQ(view_.Table()->rowCount(), 3);
    EXPECT_EQ(pixelsOf(unset, purple), 0);

    // Ship's water: 35 salinity at 200 dbar, the sensor set to fresh water.
    const kel::science::WaterConditions water{35.0, 0.0, 200.0};
    view_.SetWater(water);
    view_.ReadAll();
    ASSERT_EQ(view_.Table()->rowCount(), 4);
    EXPECT_EQ(cell(3, 0), "Compensated Oxygen (µmol/kg)");
    // The files were read again; the view, cursor and selection are where they were.
    EXPECT_EQ(plot_->ViewFrom(), from);
    EXPECT_EQ(plot_->ViewTo(), to);
    ASSERT_TRUE(plot_->Cursor() && plot_->Selection());
    EXPECT_GT(pixelsOf(picture(), purple), 500);

    // At the cursor: the library's value for the reading there.
    const Sample& r = readings_[4321];
    ASSERT_FALSE(std::isnan(r.value[0]) || std::isnan(r.value[2]));
    const QString time = QDateTime::fromMSecsSinceEpoch(r.ms).toString("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(cell(3, 1), perKilogramText(r, water) + " at " + time);
    EXPECT_EQ(cell(0, 1), QString::number(double(r.value[0]), 'f', 3) + " at " + time);  // the sensor's, as before

    // The selection's statistics over the library's value of every reading in it.
    kel::review::Summary want;
    for (const Sample& x : readings_) {
        if (x.ms < plot_->Selection()->first || x.ms > plot_->Selection()->second)
            continue;
        Sample compensated = x;
        compensated.value[kel::review::kCompensated] =
            float(kel::science::compensate(x.value[0], x.value[2], water).perKilogram);
        want.add(compensated);
    }
    const int k = kel::review::kCompensated;
    ASSERT_GT(want.count[k], 3000u);
    EXPECT_EQ(cell(3, 2), QString::number(want.count[k]));
    EXPECT_EQ(cell(3, 3), QString::number(double(want.min[k]), 'f', 3));
    EXPECT_EQ(cell(3, 4), QString::number(double(want.max[k]), 'f', 3));
    EXPECT_EQ(cell(3, 5), QString::number(want.mean[k], 'f', 4));
    EXPECT_EQ(cell(3, 6), QString::number(std::sqrt(want.variance(k)), 'f', 4));

    // The selection as CSV: the compensated columns, as `kelcli export` writes
    // them for the same water and the same record.
    QString error;
    ASSERT_TRUE(view_.ExportCsv(dir_.filePath("water.csv"), &error)) << error.toStdString();
    QFile csv(dir_.filePath("water.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    const qsizetype selected = std::count_if(readings_.begin(), readings_.end(), [&](const Sample& x) {
        return x.ms >= plot_->Selection()->first && x.ms <= plot_->Selection()->second;
    });
    ASSERT_EQ(lines.size(), 1 + selected + 1) << "header, every reading of the selection, the rest";
    EXPECT_EQ(lines[0] + '\n', kel::csv::csvHeader(true));
    const QByteArray line = kelRecord(r);  // the record refers to its bytes
    kel::csv::CsvRecord record = kel::csv::csvRecord(r.ms, QByteArrayView(line).sliced(20),
                                                     Reading{r.value[0], r.value[1], r.value[2]});
    record.compensated = kel::science::compensate(r.value[0], r.value[2], water);
    std::string row;
    kel::csv::appendCsvRow(row, record, true);
    EXPECT_TRUE(lines.contains(QByteArray::fromStdString(row).chopped(1))) << row;
    CReviewView again;
    ASSERT_TRUE(again.Open({dir_.filePath("water.csv")}));
    again.ReadAll();
    EXPECT_EQ(again.Index().records(), selected);
    EXPECT_EQ(again.Index().malformed(), 0);
    // That file reviewed without the water exports the plain rows: the
    // compensated columns of another water are not carried under a header
    // that does not name them.
    ASSERT_TRUE(again.ExportCsv(dir_.filePath("plain.csv"), &error)) << error.toStdString();
    QFile plain(dir_.filePath("plain.csv"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QList<QByteArray> plainLines = plain.readAll().split('\n');
    EXPECT_EQ(plainLines[0] + '\n', QByteArray(kel::csv::kCsvHeader));
    ASSERT_GT(plainLines.size(), 2);
    for (qsizetype i = 1; i + 1 < plainLines.size(); ++i)
        ASSERT_EQ(plainLines[i].count(','), 5) << plainLines[i].toStdString();

    // The whole recording: the curve runs its length, in its own colour.
    key(plot_, Qt::Key_0);
    EXPECT_GT(pixelsOf(picture(), purple), 500);

    // Unset again: the picture and every text as before it was set.
    key(plot_, Qt::Key_Plus);
    key(plot_, Qt::Key_Minus);
    plot_->SetView(from, to);
    view_.SetWater(std::nullopt);
    view_.ReadAll();
    EXPECT_EQ(texts(), unsetTexts);
    EXPECT_TRUE(picture() == unset);
}

TEST_F(ReviewViewTest, EveryTextStandsApartWithAndWithoutTheWater)
{
    // The scales' labels and units, the time labels and the read-outs: no
    // two touch (a label and the next scale's were drawn as "500300"), and
    // none leaves the picture, for three scales and for four.
    auto crowded = [&](const QSize size) {
        std::vector<DrawnText> texts;
        QImage image(size, QImage::Format_RGB32);
        plot_->Graph().SetTextLog(&texts);
        {
            QPainter painter(&image);
            plot_->Render(painter, image.rect(), false);
        }
        plot_->Graph().SetTextLog(nullptr);
        QStringList faults;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (!image.rect().contains(texts[i].rect))
                faults << QStringLiteral("\"%1\" leaves the picture").arg(texts[i].text);
            for (size_t j = i + 1; j < texts.size(); ++j)
                // Side by side with a gap; one above the other (a date under
                // its time) the font's line boxes may share a pixel row or two.
                if (texts[i].rect.adjusted(-2, 3, 2, -3).intersects(texts[j].rect.adjusted(0, 3, 0, -3)))
                    faults << QStringLiteral("\"%1\" touches \"%2\"").arg(texts[i].text, texts[j].text);
        }
        return faults.join("; ").toStdString();
    };
    const QSize sizes[] = {plot_->size(), QSize(640, 300), QSize(1920, 500), QSize(1280, 560)};
    for (const QSize size : sizes)
        EXPECT_EQ(crowded(size), "") << size.width() << " x " << size.height();
    view_.SetWater(kel::science::WaterConditions{35.0, 0.0, 200.0});
    view_.ReadAll();
    for (const QSize size : sizes)
        EXPECT_EQ(crowded(size), "") << size.width() << " x " << size.height() << ", with the water";
}

TEST_F(ReviewViewTest, ALogThatGrowsGrowsInTheView)
{
    view_.SetGrowthCheckInterval(20);
    const std::vector<Sample> more = wanderingReadings(readings_.back().ms, 300, 8, 0);
    ASSERT_TRUE(writeFile(path_, kelLog(more), true));
    ASSERT_TRUE(kel::test::pumpUntil([&] { return view_.Index().records() == 20300; }, 5000));
    ASSERT_TRUE(kel::test::pumpUntil([&] { return plot_->ViewTo() >= more.back().ms; }, 5000));
    EXPECT_TRUE(view_.StatusText().contains(QLocale().toString(20300) + " readings"));
}

TEST(ReviewViewOpen, FilesThatCannotBeReadAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("empty.kel"), {}));
    CReviewView view;
    EXPECT_FALSE(view.Open({dir.filePath("missing.kel")}));
    EXPECT_EQ(view.Problems().filter("missing.kel cannot be read").size(), 1);
    ASSERT_TRUE(view.Open({dir.filePath("empty.kel")}));
    view.ReadAll();
    EXPECT_TRUE(view.StatusText().contains("No readings; empty.kel is empty")) << view.StatusText().toStdString();
}

TEST(ReviewViewSensors, SensorsAreChosenOneAtATimeOrOverlaid)
{
    // One CSV with two sensors: the second reads 100 µM lower throughout.
    QTemporaryDir dir;
    std::vector<Sample> a = wanderingReadings(kStart, 2000, 4, 0), b = a;
    QByteArray csv = "time,model,serial,oxygen_uM,saturation_percent,temperature_C\n";
    for (size_t i = 0; i < a.size(); ++i) {
        a[i].value[0] = 250;
        b[i].value[0] = 150;
        csv += csvRecord(a[i]) + csvRecord(b[i], "4821", "9999");
    }
    ASSERT_TRUE(writeFile(dir.filePath("two.csv"), csv));
    CReviewView view;
    view.resize(1000, 700);
    std::vector<ReviewCurve> curves = liveCurves();
    curves[1].shown = curves[2].shown = false;  // the concentration alone
    view.SetCurves(curves);
    ASSERT_TRUE(view.Open({dir.filePath("two.csv")}));
    view.ReadAll();
    view.show();
    ASSERT_EQ(view.SensorChooser()->count(), 2);
    EXPECT_EQ(view.SensorChooser()->itemText(1), "4821 9999");

    // Rows inside the plot that hold the concentration's colour, pale or not.
    auto rows = [&](QRgb colour) {
        const QImage image = view.Plot()->grab().toImage();
        const QRect plot = view.Plot()->Graph().PlotRect().toQRect().adjusted(1, 1, -1, -1);
        std::set<int> found;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    found.insert(y);
        return found;
    };
    const QRgb red = qRgb(0xFF, 0, 0), pale = qRgb(0xFF, 0xAA, 0xAA);
    const std::set<int> first = rows(red);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(rows(pale).empty());
    view.SensorChooser()->setCurrentIndex(1);
    const std::set<int> second = rows(red);
    ASSERT_FALSE(second.empty());
    EXPECT_GT(*second.begin(), *first.rbegin());  // 150 µM draws lower than 250 µM
    view.findChild<QCheckBox*>("reviewOverlay")->setChecked(true);
    EXPECT_EQ(rows(red), second);
    EXPECT_EQ(rows(pale), first);
}
