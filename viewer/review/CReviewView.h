#pragma once
// The review of a recording: the chart of one or more logs, a chooser of the
// sensor when the files hold several (the others can be overlaid), the
// readings table (the values at the cursor and, for a selected band of time,
// per curve: count, minimum, maximum, mean, standard deviation, first and
// last time), a progress bar while the files are read, and export of the
// selection as CSV or of the picture as PNG or PDF.
//
// The files are read in slices between events, so the first picture comes at
// once and the window stays responsive; once read, they are looked at every
// second and a file that grew (today's day file while logging) is read on.

#include "viewer/review/CReviewPlot.h"
#include "viewer/review/LogIndex.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPagedPaintDevice;
class QProgressBar;
class QTableWidget;
class QTimer;

namespace kel::review {

class CReviewView : public QWidget {
    Q_OBJECT
public:
    explicit CReviewView(QWidget* parent = nullptr);
    ~CReviewView() override;

    // Opens the files and starts reading them. False when none can be read
    // (Problems() says why).
    bool Open(const QStringList& paths);
    void SetCurves(std::vector<ReviewCurve> curves);
    // The water the oxygen is compensated for: while it is set the chart and
    // the table have one more curve, the oxygen in µmol/kg (its own colour and
    // scale, from the concentration's range), worked out reading by reading;
    // nothing while it is unset. A change reads the files again (the view,
    // cursor and selection are put back once they are read).
    void SetWater(const std::optional<science::WaterConditions>& water);
    // Reads everything now (tests, measurements).
    void ReadAll();
    bool ReadingDone() const;

    const LogIndex& Index() const { return index_; }
    CReviewPlot* Plot() const { return plot_; }
    QTableWidget* Table() const { return table_; }
    QComboBox* SensorChooser() const { return sensors_; }
    QProgressBar* Progress() const { return progress_; }

    // "ship.kel", or "ship.kel and 2 more" for several files.
    QString DocumentName() const;
    // Start, end and number of readings, with a note of malformed lines and
    // of the files that could not be read or hold nothing.
    QString StatusText() const;
    QStringList Problems() const { return index_.problems(); }

    // The selection (the shown span when nothing is selected) as CSV in the
    // form `kelcli export` writes; false with `error` set when it failed.
    bool ExportCsv(const QString& path, QString* error);
    // What is shown as a PNG picture or a PDF page (by the name's suffix).
    bool ExportPicture(const QString& path, QString* error);
    // What is shown, drawn on a page of a printer or a PDF writer; false when
    // the device could not be painted on.
    bool PrintTo(QPagedPaintDevice* device);

    // How often a file is looked at for growth once read (ms); tests shorten it.
    void SetGrowthCheckInterval(int ms);
    // How long a CSV export runs before it shows its progress (with Cancel), ms;
    // tests shorten it.
    void SetExportProgressDelay(int ms) { exportQuietMs_ = ms; }

signals:
    void statusChanged(const QString& text);
    // All files read (once per opening; a growing file reads on quietly).
    void readingFinished();

private:
    void ReadSlice();
    void CheckGrowth();
    void FillSensors();
    void UpdateTable();
    int CurrentSet() const;
    void ApplyCurves();
    void RestoreView();

    LogIndex index_;
    QStringList paths_;
    CReviewPlot* plot_ = nullptr;
    QComboBox* sensors_ = nullptr;
    QCheckBox* overlay_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTimer* reader_ = nullptr;
    QTimer* growth_ = nullptr;
    std::vector<ReviewCurve> given_;  // the curves of SetCurves
    // Where the user was when the files were read again for a change of water.
    struct Place {
        int set = 0;
        bool following = true;
        qint64 from = 0, to = 0;
        std::optional<qint64> cursor;
        std::optional<std::pair<qint64, qint64>> selection;
    };
    std::optional<Place> restore_;
    qint64 shownRecords_ = -1;
    int exportQuietMs_;
    bool finishedOnce_ = false;
};

}  // namespace kel::review
