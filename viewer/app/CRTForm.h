#pragma once
// The readings form: the middle pane. A table with one row per curve of the
// plot view (colour, name, range text, unit, value at the chart's cursor,
// axis minimum and maximum) and, above it, the history slider that steps the
// chart back through the stored windows. The form stores nothing of its own:
// every row is rebuilt from the plot view's curve list.
//
// The table keeps the grid's own numbering: row 0 is the fixed header row
// and column 0 the fixed row-number column, so curve i sits in row i + 1.

#include <QWidget>

class CMainFrame;
class CPlotSlider;
class QTableWidget;

class CRTForm : public QWidget {
    Q_OBJECT
public:
    // Twips per pixel of the grid's widths and heights.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kValueColumn = 5;
    static constexpr int kColumns = 8;

    explicit CRTForm(CMainFrame* frame, QWidget* parent = nullptr);
    ~CRTForm() override;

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCell(int row, int column, const QString& text);

    CPlotSlider* slider_;
    QTableWidget* grid_;
    CMainFrame* frame_;
    bool ready_ = false;
};
