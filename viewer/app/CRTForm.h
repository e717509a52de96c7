#pragma once
// The readings form: the middle pane. A table with one row per curve of the
// plot view (colour, name, range text, unit, value at the chart's cursor,
// axis minimum and maximum) and, above it, the history slider that steps the
// chart back through the stored windows. The form stores nothing of its own:
// every row is rebuilt from the plot view's curve list. It knows the plot
// view's chart only to read it; the history page chosen on its slider it
// announces through a signal.
//
// The table keeps the grid's own numbering: row 0 is the fixed header row
// and column 0 the fixed row-number column, so curve i sits in row i + 1.

#include <QWidget>

class CPlotSlider;
class CRealTimeGraph;
class QTableWidget;

class CRTForm : public QWidget {
    Q_OBJECT
public:
    // Twips per pixel of the grid's widths and heights.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kValueColumn = 5;
    static constexpr int kColumns = 8;

    explicit CRTForm(QWidget* parent = nullptr);
    ~CRTForm() override;

    // The chart whose curves the rows show and whose plot the slider spans.
    void SetChart(const CRealTimeGraph* chart) { chart_ = chart; }

    void OnInitialUpdate();
    // Refills rows 1..n from the plot view's curves; the value column is left
    // for the plot view to write.
    void Rebuild();
    // Range, page size, one step right, enabled state of the history slider.
    void SetHistoryRange(int minimum, int maximum, int pageSize, bool enable);
    // Text of the value column in `row`.
    void SetValueText(int row, const QString& text);
    // Places the slider over the plot's width and the table under it.
    void LayoutForm();

    QTableWidget* Grid() const { return grid_; }
    CPlotSlider* HistorySlider() const { return slider_; }

signals:
    // The history slider was released at `position` of 0..`maximum`.
    void historyPageChosen(int position, int maximum);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetCell(int row, int column, const QString& text);

    CPlotSlider* slider_;
    QTableWidget* grid_;
    const CRealTimeGraph* chart_ = nullptr;
    bool ready_ = false;
};
