#pragma once
// The chart pane of the review: draws the shown part of the recording and
// takes the mouse and the keys. The wheel zooms about the pointer, dragging
// pans, dragging with Shift selects a band of time, a click puts the cursor.
// Keys: + and - zoom, Left and Right pan, Home and End go to the ends, 0 shows
// the whole recording, Escape drops the selection.

#include "viewer/review/CReviewGraph.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace kel::review {

class CReviewPlot : public QWidget {
    Q_OBJECT
public:
    explicit CReviewPlot(QWidget* parent = nullptr);

    // The recording and which of its sensors to draw: `primary`, and the
    // others paler when `overlay`.
    void SetIndex(const LogIndex* index);
    void SetSets(int primary, bool overlay);
    void SetCurves(std::vector<ReviewCurve> curves);
    void SetTitle(const QString& title);
    // The index read more: the view follows the whole recording until the
    // user moved it.
    void DataChanged();

    // The instants of the readings drawn, first to last (nothing while there are none).
    std::optional<std::pair<qint64, qint64>> Extent() const;
    // Showing the whole recording as it is read (the user has not moved the view).
    bool Following() const { return following_; }
    qint64 ViewFrom() const { return from_; }
    qint64 ViewTo() const { return to_; }
    void SetView(qint64 from, qint64 to);
    void ShowAll();
    // Zooms by `factor` (< 1 in) keeping `aboutMs` where it is.
    void ZoomAt(double factor, qint64 aboutMs);
    // Pans by a part of the shown span (negative: to earlier).
    void PanBy(double fraction);
    void GoHome();
    void GoEnd();

    std::optional<qint64> Cursor() const { return cursor_; }
    void SetCursor(qint64 ms);
    std::optional<std::pair<qint64, qint64>> Selection() const { return selection_; }
    void SetSelection(qint64 from, qint64 to);
    void ClearSelection();

    CReviewGraph& Graph() { return graph_; }
    // Draws what is shown into `painter` over `rect` (a picture to export);
    // `printing` for a page.
    void Render(QPainter& painter, const QRect& rect, bool printing);
    // The instant under pixel column x.
    qint64 MsAtX(int x) const;

signals:
    void cursorMoved(qint64 ms);
    void selectionChanged();
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DrawInto(QPainter& painter);
    std::vector<CReviewGraph::Trace> Traces();

    CReviewGraph graph_;
    const LogIndex* index_ = nullptr;
    int primary_ = 0;
    bool overlay_ = false;
    QString title_;
    qint64 from_ = 0;
    qint64 to_ = 1000;
    bool following_ = true;  // showing the whole recording as it is read
    std::optional<qint64> cursor_;
    std::optional<std::pair<qint64, qint64>> selection_;
    std::vector<std::vector<Column>> columns_;  // per trace, reused between repaints

    enum class Drag { None, Pan, Select };
    Drag drag_ = Drag::None;
    QPoint pressAt_;
    qint64 pressFrom_ = 0;
    bool moved_ = false;
};

}  // namespace kel::review
