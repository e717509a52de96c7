#pragma once
// A pane that lists lines exchanged with the sensor, newest at the bottom.
// It keeps the newest 100 lines, follows the newest line unless the user has
// selected an older one, and keeps its horizontal extent (the width its
// horizontal scroll range covers) at the width of its longest line.

#include <QListWidget>

class CListBoxView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kCapacity = 100;

    explicit CListBoxView(QWidget* parent = nullptr);

    // Appends a line: trims to the capacity, follows the selection rule and
    // widens the extent. Returns the new line's index.
    int AddString(const QString& text);
    // Inserts a line at `index` (-1 appends); returns its index or -1.
    int InsertString(int index, const QString& text);
    // Removes line `index`; returns the lines left, or -1 when there was none.
    int DeleteString(int index);
    void ResetContent();

    // Width in pixels of the longest line as the list measures it.
    int HorizontalExtent() const { return extent_; }
    // The selected line, or -1.
    int SelectedIndex() const;
    // Width of one line in the list's font.
    int LineWidth(const QString& text) const;

    // 9-point "Courier New" where the system has it, else its fixed-pitch font.
    static QFont ListFont();

private:
    static constexpr int kWidthRole = Qt::UserRole + 1;
    void addWidthItem(int index, const QString& text, int width);
    void Select(int index);
    void RecomputeExtent();

    int extent_ = 0;
    int lineHeight_ = 0;
};
